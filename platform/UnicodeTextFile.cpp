/*
 * Reads whole regular files into memory with a size cap, decodes their bytes as UTF-8 or UTF-16LE,
 * splits text into lines, and replaces files by renaming a freshly written sibling over them.
 * ReadUnicodeTextFile goes through ReadRegularFile and then DecodeUnicodeText. ReadRegularFile
 * opens the file without blocking and leaves the type and size checks to ReadRegularDescriptor on
 * the opened descriptor.
 */
#include "platform/UnicodeTextFile.h"

#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/PosixFile.h"

#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool LooksLikeUtf16Le(const QByteArray& bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return false;
    qsizetype zeros = 0;
    // Counts zero bytes at odd offsets, which are the high bytes of UTF-16LE units below U+0100:
    // "A\0B\0" has two, while plain ASCII has none.
    for (qsizetype i = 1; i < bytes.size(); i += 2) {
        if (bytes.at(i) == 0)
            ++zeros;
    }
    // A whole zero unit (two zero bytes at an even offset) rules out UTF-16LE text.
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        if (bytes.at(i) == 0 && bytes.at(i + 1) == 0)
            return false;
    }
    return zeros > 0;
}

} // namespace

QString DecodeUnicodeText(const QByteArray& bytes) {
    // The UTF-8 mark is checked before the UTF-16LE one and is dropped, so it does not become a
    // leading U+FEFF.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || LooksLikeUtf16Le(bytes)) {
        const qsizetype skip = bytes.startsWith("\xFF\xFE") ? 2 : 0;
        QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return decoder(QByteArrayView(bytes.constData() + skip, bytes.size() - skip));
    }
    return QString::fromUtf8(bytes);
}

QString TooLargeText(qint64 maxBytes) {
    // A whole number of MiB is shown as such: 4 << 20 gives "4 MiB", while 1500000 gives "1500000
    // bytes".
    const QString limit = maxBytes >= (qint64(1) << 20) && maxBytes % (qint64(1) << 20) == 0
                              ? QStringLiteral("%1 MiB").arg(maxBytes >> 20)
                              : QStringLiteral("%1 bytes").arg(maxBytes);
    return QStringLiteral("It is larger than %1, the limit for this kind of file.").arg(limit);
}

bool ReadRegularFile(const QString& path, QByteArray& bytes, QString* errorText, qint64 maxBytes) {
    bytes.clear();
    // Opened without blocking: opening a FIFO for reading would wait for a writer.
    const int fd = OpenLongPath(EncodeFileName(path), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errorText)
            *errorText = ErrnoText(errno);
        return false;
    }
    const bool read = ReadRegularDescriptor(fd, bytes, errorText, maxBytes);
    close(fd);
    return read;
}

bool ReadRegularDescriptor(int fd, QByteArray& bytes, QString* errorText, qint64 maxBytes) {
    bytes.clear();
    const auto fail = [&](int error) {
        bytes.clear();
        if (errorText)
            *errorText = ErrnoText(error);
        return false;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode)) {
        if (errorText)
            *errorText = S_ISDIR(st.st_mode) ? QStringLiteral("It is a folder.")
                                             : QStringLiteral("It is not a regular file.");
        return false;
    }
    const auto tooLarge = [&] {
        bytes.clear();
        if (errorText)
            *errorText = TooLargeText(maxBytes);
        return false;
    };
    if (maxBytes >= 0 && st.st_size > maxBytes)
        return tooLarge();
    // Read in place, into room for the whole file (and one byte more to see its end at once); growing
    // by doubling when it grew since, but never past one byte more than the limit.
    const auto room = [maxBytes](qint64 size) {
        return static_cast<qsizetype>(maxBytes >= 0 ? std::min(size, maxBytes + 1) : size);
    };
    qsizetype used = 0;
    // An empty file, or one reporting 1 GiB or more, starts from 64 KiB instead. With maxBytes 100
    // and a 50-byte file, the buffer is 51 bytes, 50 are read, and the next read gives 0. Had the
    // file grown to 200 bytes, the 51 full bytes would become room(102) = 101, used would reach
    // 101, and the check below would refuse the file.
    bytes.resize(room(st.st_size > 0 && st.st_size < (qint64(1) << 30) ? st.st_size + 1 : 65536));
    for (;;) {
        if (maxBytes >= 0 && used > maxBytes)
            return tooLarge();
        // Growth happens only while used is at most maxBytes, so room always gives more than the
        // bytes already used.
        if (used == bytes.size())
            bytes.resize(room(qint64(bytes.size()) * 2));
        const ssize_t n = read(fd, bytes.data() + used, static_cast<size_t>(bytes.size() - used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        used += n;
    }
    bytes.truncate(used);
    return true;
}

bool ReadUnicodeTextFile(const QString& path, QString& text, QString* errorText, qint64 maxBytes) {
    text.clear();
    QByteArray bytes;
    if (!ReadRegularFile(path, bytes, errorText, maxBytes))
        return false;
    text = DecodeUnicodeText(bytes);
    return true;
}

QStringList SplitTextLines(const QString& text) {
    QStringList lines = text.split(u'\n');
    // One trailing empty entry comes from the last line's LF and is not a line: "a\r\nb\n" gives
    // "a" and "b", and empty text gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

bool SaveFileAtomically(const QString& path, const QByteArray& data, QString* errorText, bool ownerOnly) {
    const std::string target = EncodeFileName(path);
    const std::string::size_type slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary file sits in the target's own folder, named .NAME.XXXXXX, so the rename stays
    // on one file system and replaces the target in one step.
    std::string tmpl = (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        if (errorText)
            *errorText = ErrnoText(errno);
        return false;
    }
    struct stat old {};
    mode_t mode = 0;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set and put back at once. With 022, a
        // new file gets 0644, or 0600 with ownerOnly.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (ownerOnly)
        mode &= 0700;
    bool ok = fchmod(fd, mode) == 0;
    const char* p = data.constData();
    qsizetype left = data.size();
    while (ok && left > 0) {
        const ssize_t n = write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    // The data reaches the disk before the rename, so the name never points at contents still held
    // only in memory.
    ok = ok && fsync(fd) == 0;
    const int writeError = errno;
    ok = (close(fd) == 0) && ok;
    if (ok && rename(tmpl.c_str(), target.c_str()) == 0)
        return true;
    // A failed rename reports its own errno. A failed write, sync or close reports the errno saved
    // before close, or EIO when that is zero.
    const int error = ok ? errno : (writeError ? writeError : EIO);
    unlink(tmpl.c_str());
    if (errorText)
        *errorText = ErrnoText(error);
    return false;
}
