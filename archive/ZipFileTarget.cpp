/*
 * The POSIX file layer under the ZIP code. Files opened for reading go through m_readFile, which
 * lends its descriptor to m_fd. Files opened for writing use a descriptor of their own in m_fd.
 * Read, Write, Seek, Tell and GetInfo all work on m_fd, and Close and CloseAndDelete decide which
 * of the two owners releases it.
 */
#include "archive/ZipFileTarget.h"

#include "platform/FileNameCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kMaxSeekOffset = 0x7FFFFFFFFFFFFFFFULL;

// MS-DOS date and time of a UTC file time taken to local time; 0 outside 1980..2107.
uint32_t DosDateTimeOf(FileTime utc) {
    SystemTime local;
    if (!FileTimeToLocalSystemTime(utc, local) || local.year < 1980 || local.year > 2107)
        return 0;
    // Years are stored as an offset from 1980 in 7 bits (0..127), hence the range above. Seconds
    // are stored halved, so 13:45:31 becomes (13<<11)|(45<<5)|15 = 28079 and reads back as
    // 13:45:30.
    const uint32_t date = ((local.year - 1980u) << 9) | (uint32_t(local.month) << 5) | local.day;
    const uint32_t time = (uint32_t(local.hour) << 11) | (uint32_t(local.minute) << 5) | (local.second / 2u);
    return (date << 16) | time;
}

} // namespace

bool SplitAtFirstSlash(const QString& path, QString& first, QString& rest) {
    // MakeDirs passes rest as both path and rest, so the input is copied before either output is
    // assigned.
    const QString text = path; // either output may be the input itself
    const qsizetype at = text.indexOf(QLatin1Char('/'));
    if (at < 0) {
        first = text;
        rest.clear();
        return false;
    }
    first = text.left(at);
    rest = text.mid(at + 1);
    return true;
}

ZipFileTarget::~ZipFileTarget() {
    Close();
}

bool ZipFileTarget::ReadExact(void* buffer, uint32_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const uint32_t n = Read(out + done, count - done);
        // Read returns 0 both at the end of the file and on an error; either one makes ReadExact
        // fail.
        if (n == 0)
            return false;
        done += n;
    }
    return true;
}

uint32_t ZipFileTarget::Read(void* buffer, uint32_t count) {
    if (m_fd < 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, count);
        if (n >= 0)
            return static_cast<uint32_t>(n);
        // A signal interruption is retried; any other error gives 0, which callers cannot tell
        // apart from the end of the file.
        if (errno != EINTR)
            return 0;
    }
}

uint32_t ZipFileTarget::Write(const void* buffer, uint32_t count) {
    if (m_fd < 0 || !m_writeMode)
        return 0;
    for (;;) {
        const ssize_t n = ::write(m_fd, buffer, count);
        // The count actually written may be short; callers see that in the return value.
        if (n >= 0)
            return static_cast<uint32_t>(n);
        if (errno != EINTR)
            return 0;
    }
}

uint64_t ZipFileTarget::Tell() {
    if (m_fd < 0)
        return 0;
    const off_t pos = lseek(m_fd, 0, SEEK_CUR);
    // A failed lseek is reported as position 0.
    return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

bool ZipFileTarget::Seek(uint64_t offset, int origin) {
    // The unsigned offset is checked before the cast to signed off_t; with origins 1 and 2 only
    // forward moves can be asked for.
    if (offset >= kMaxSeekOffset || m_fd < 0)
        return false;
    int whence;
    switch (origin) {
    case 0:
        whence = SEEK_SET;
        break;
    case 1:
        whence = SEEK_CUR;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        return false;
    }
    return lseek(m_fd, static_cast<off_t>(offset), whence) >= 0;
}

bool ZipFileTarget::Close() {
    if (m_readFile.IsOpen()) {
        m_readFile.Close(); // puts the access time back when O_NOATIME was refused
    } else if (m_fd >= 0) {
        ::close(m_fd);
    }
    // In the read case the descriptor belonged to m_readFile and was closed through it, not
    // through ::close.
    m_fd = -1;
    m_path.clear();
    return true;
}

bool ZipFileTarget::GetInfo(ZipFileInfo& info) {
    info = ZipFileInfo{};
    if (m_fd < 0)
        return false;
    struct statx sx {};
    // An empty path with AT_EMPTY_PATH makes statx report on the descriptor itself.
    if (statx(m_fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    // Without a reported birth time, creationTime stays 0.
    if (sx.stx_mask & STATX_BTIME)
        info.creationTime = FileTimeFromTimespec(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    info.lastWriteTime = FileTimeFromTimespec(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    info.lastAccessTime = FileTimeFromTimespec(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    info.dosDateTime = DosDateTimeOf(info.lastWriteTime);
    uint32_t attributes = 0;
    if (S_ISDIR(sx.stx_mode))
        attributes |= 0x10;
    if ((sx.stx_mode & 0222) == 0 || (sx.stx_attributes & STATX_ATTR_IMMUTABLE))
        attributes |= 0x01;
    // 0x80 (normal) is set only when neither the read-only nor the folder bit applies.
    info.externalAttributes = attributes ? attributes : 0x80;
    info.size = sx.stx_size;
    return true;
}

bool ZipFileTarget::MakeDirs(const QString& folder, const QString& relativePath) {
    QString base = JoinPath(folder, QString());
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString rest = relativePath;
    // An empty folder with an absolute relative path keeps the leading '/' as its base, so the
    // folders are made from the root.
    if (base.isEmpty() && rest.startsWith(QLatin1Char('/'))) {
        base = QStringLiteral("/");
        rest = rest.mid(1);
    }
    QString first;
    while (!rest.isEmpty()) {
        SplitAtFirstSlash(rest, first, rest);
        if (first.isEmpty())
            continue; // doubled separator
        const QString directory = JoinPath(base, first);
        const std::string bytes = EncodeFileName(directory);
        struct stat st {};
        // stat comes first so that folders already there are not recreated; EEXIST covers a folder
        // that appears between the stat and the mkdir.
        if (stat(bytes.c_str(), &st) != 0 && mkdir(bytes.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        base = directory + QLatin1Char('/');
    }
    return true;
}

bool ZipFileTarget::OpenForWriting(const QString& folder, const QString& name, bool truncate) {
    m_writeMode = true;
    m_path = JoinPath(folder, name);
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    m_fd = OpenLongPath(EncodeFileName(m_path), flags, 0666);
    return m_fd >= 0;
}

bool ZipFileTarget::Create(const QString& folder, const QString& name) {
    return OpenForWriting(folder, name, true);
}

bool ZipFileTarget::OpenAppend(const QString& folder, const QString& name) {
    return OpenForWriting(folder, name, false) && Seek(0, 2);
}

bool ZipFileTarget::OpenAppendDescriptor(int fd, const QString& path) {
    m_writeMode = true;
    m_path = path;
    // The duplicate is what Close later closes, so the caller's fd stays open. A negative fd sets
    // EBADF so that callers reading errno see why it failed.
    m_fd = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        errno = EBADF;
    return m_fd >= 0 && Seek(0, 2);
}

bool ZipFileTarget::OpenRead(const QString& folder, const QString& name) {
    m_writeMode = false;
    m_path = JoinPath(folder, name);
    if (!m_readFile.Open(m_path)) {
        m_fd = -1;
        return false;
    }
    // m_fd only borrows the descriptor; m_readFile still owns it.
    m_fd = m_readFile.Descriptor();
    return true;
}

bool ZipFileTarget::CloseAndDelete() {
    if (m_readFile.IsOpen())
        m_readFile.Close();
    else if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // A file opened through a descriptor has its given path unlinked too, since m_path holds that
    // path.
    if (!m_path.isEmpty()) {
        ::unlink(EncodeFileName(m_path).c_str());
        m_path.clear();
    }
    return true;
}

bool ZipFileTarget::Delete(const QString& folder, const QString& name) {
    const QString joined = JoinPath(folder, name);
    // An empty joined path counts as nothing to delete.
    if (joined.isEmpty())
        return true;
    return ::unlink(EncodeFileName(joined).c_str()) == 0;
}

const QString& ZipFileTarget::GetName(QString& text) {
    text = QStringLiteral("Local File System");
    return text;
}
