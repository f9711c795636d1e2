/*
 * Buffers listing text in memory, converts it to the file's encoding and writes it to a descriptor
 * it owns, keeping the first failure as an error text instead of throwing. Open or OpenDescriptor
 * go through Start, which resets the state and refuses work for a given-up run, then through
 * Begin, which picks the UTF-8 fast path and queues the byte-order mark. Write turns line feeds
 * into CR LF, either in one pass through AppendUtf8 and CopyAsciiRun or by replacing them and
 * handing the result to Encode. Each append flushes once the buffer reaches 64 KiB. Close flushes,
 * stamps the times and releases the descriptor, while the destructor flushes and closes without
 * stamping.
 */
#include "writers/OutputFile.h"

#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/GivenUpRun.h"
#include "platform/PosixFile.h"

#include <QThread>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Number of times Open tries to create the file while opening fails with EACCES; any other error
// ends the retries at once.
constexpr int kOpenAttempts = 5;
// Buffer size at which an append triggers Flush; the check follows the append, so a single large
// append can take the buffer past it.
constexpr qsizetype kFlushThreshold = 64 * 1024;
// Write and AppendUtf8 turn this code unit back into a bare line feed when they are asked to.
constexpr QChar kLineFeedMark(CAmOutputFile::LineFeedMark());

// The comparison ignores case, so a locale that reports "utf8" also takes the UTF-8 path; any
// other spelling goes through iconv.
bool IsUtf8Name(const QByteArray& charset) {
    const QByteArray upper = charset.toUpper();
    return upper == "UTF-8" || upper == "UTF8";
}

// Converts UTF-16 text through iconv, transliterating where the character set allows and writing
// '?' for what it cannot represent at all.
QByteArray ConvertWithIconv(const QString& text, const QByteArray& charset) {
    // The source is named UTF-16LE because the QString's code units are copied byte for byte
    // below; when iconv does not know the character set, the text falls back to UTF-8.
    iconv_t cd = iconv_open((charset + "//TRANSLIT").constData(), "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text.toUtf8();
    // Transliteration follows the user's locale (its tables), not the process's current one.
    locale_t userLocale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    // previous is restored only when the user locale was made; if newlocale fails, the conversion
    // runs in the thread's current locale.
    locale_t previous =
        userLocale != static_cast<locale_t>(nullptr) ? uselocale(userLocale) : static_cast<locale_t>(nullptr);
    QByteArray out;
    // Two bytes per code unit, copied as they lie in memory.
    QByteArray input(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    char* in = input.data();
    size_t inLeft = static_cast<size_t>(input.size());
    char chunk[4096];
    while (inLeft > 0) {
        char* dst = chunk;
        size_t dstLeft = sizeof chunk;
        // iconv advances both in and dst; whatever it put into chunk is kept before the result is
        // examined, on success and on every error alike.
        const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(chunk, static_cast<qsizetype>(dst - chunk));
        if (r != static_cast<size_t>(-1))
            continue;
        // E2BIG only means chunk is full: the loop goes round with an empty chunk and iconv
        // resumes where it stopped.
        if (errno == E2BIG)
            continue;
        // Unconvertible or broken input: one '?' for the character, then go on.
        out.append('?');
        // Reads the offending unit low byte first. A high surrogate with a partner still ahead
        // skips both units (4 bytes) for one '?', and anything else skips one unit (2 bytes);
        // std::min keeps inLeft from wrapping below zero.
        const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                                    (static_cast<unsigned char>(in[1]) << 8));
        const size_t skip = (QChar::isHighSurrogate(unit) && inLeft >= 4) ? 4 : 2;
        in += skip;
        inLeft -= std::min(skip, inLeft);
    }
    char* dst = chunk;
    size_t dstLeft = sizeof chunk;
    // A null input asks iconv to emit the closing shift sequence of a stateful character set, if
    // there is one.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(chunk, static_cast<qsizetype>(dst - chunk));
    iconv_close(cd);
    // The thread's locale is put back before the user locale is freed, so the thread is never left
    // on a freed locale.
    if (userLocale != static_cast<locale_t>(nullptr)) {
        uselocale(previous);
        freelocale(userLocale);
    }
    return out;
}

// Copies the plain ASCII units without a line feed from the start of s (n units) as bytes to out,
// which it moves on; how many units. Up to eight bytes past them may be written: the caller has room
// for three bytes per unit.
qsizetype CopyAsciiRun(const char16_t* s, qsizetype n, char*& out) {
    // i counts the units copied; it stops where a unit that needs more than one byte, a line feed,
    // or a tail shorter than a whole group begins.
    qsizetype i = 0;
#if defined(__SSE2__)
    // A unit is ASCII when none of its bits 7 to 15 is set, that is, when unit & 0xFF80 is zero.
    const __m128i highBits = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i lineFeed = _mm_set1_epi16(static_cast<short>(u'\n'));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, highBits), _mm_setzero_si128());
        const __m128i plain = _mm_andnot_si128(_mm_cmpeq_epi16(v, lineFeed), ascii);
        // movemask gives two bits per unit, so all 16 set means all eight units are plain.
        // Example: "ab\n" followed by five letters gives low bits 1111 then 00, so ctz(~mask) is 4
        // and run is 2.
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
        // Narrows all eight units to bytes and stores them before it is known how many count;
        // moving out by run keeps only those, which is why the caller allows eight bytes of
        // overrun.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
        if (mask != 0xFFFF) {
            const int run = __builtin_ctz(~mask) / 2;
            out += run;
            return i + run;
        }
        out += 8;
    }
#else
    // Takes four units per 64-bit word. The lane layout below holds only on little-endian
    // machines, so on big-endian machines every unit is left to the caller's loop.
    while (std::endian::native == std::endian::little && i + 4 <= n) {
        uint64_t units;
        std::memcpy(&units, s + i, sizeof units);
        const uint64_t notLineFeed = units ^ 0x000A000A000A000AULL; // a zero unit where '\n' was
        // The first test catches any unit at 0x80 or above. The second is the zero-lane test on
        // notLineFeed, which is nonzero when one of the four units was a line feed. Either one
        // stops the run before this group.
        if ((units & 0xFF80FF80FF80FF80ULL) != 0 ||
            ((notLineFeed - 0x0001000100010001ULL) & ~notLineFeed & 0x8000800080008000ULL) != 0)
            break;
        out[0] = static_cast<char>(units);
        out[1] = static_cast<char>(units >> 16);
        out[2] = static_cast<char>(units >> 32);
        out[3] = static_cast<char>(units >> 48);
        out += 4;
        i += 4;
    }
#endif
    return i;
}

} // namespace

// Buffered bytes are flushed but no times are set, and any failure is recorded only in the object
// that is being destroyed.
CAmOutputFile::~CAmOutputFile() {
    if (m_fd >= 0) {
        Flush();
        ::close(m_fd);
    }
}

QByteArray CAmOutputFile::AnsiCharset() {
    // The environment's locale, read apart from the process's current one (Qt switches LC_CTYPE).
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    QByteArray charset;
    if (loc != static_cast<locale_t>(nullptr)) {
        charset = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
    }
    // The C locale's ASCII would lose every other character; like Qt, take UTF-8 for it.
    if (charset.isEmpty() || charset == "ANSI_X3.4-1968" || charset == "ASCII")
        charset = "UTF-8";
    return charset;
}

QByteArray CAmOutputFile::Encode(const QString& text, int encoding) {
    // Every encoding, UTF-16 included, works on the text after its lone surrogates have been given
    // their shown form.
    const QString clean = ShowUndecodableBytes(text);
    if (encoding == EncodingUtf16) {
        QByteArray out;
        out.reserve(clean.size() * 2);
        // Writes the low byte and then the high byte of each unit: UTF-16LE without a byte-order
        // mark, with surrogate pairs passing through as their two units.
        for (QChar c : clean) {
            out.append(static_cast<char>(c.unicode() & 0xFF));
            out.append(static_cast<char>(c.unicode() >> 8));
        }
        return out;
    }
    if (encoding == EncodingUtf8)
        return clean.toUtf8();
    // When the ANSI locale is UTF-8, the iconv round trip is skipped.
    const QByteArray charset = AnsiCharset();
    if (IsUtf8Name(charset))
        return clean.toUtf8();
    return ConvertWithIconv(clean, charset);
}

QString CAmOutputFile::GivenUpText(const QString& path) {
    return QStringLiteral("Not written: \"") + path + QStringLiteral("\" belongs to a run that was given up");
}

// Only the first failure is described; a later error never overwrites the message of the one that
// stopped the file.
void CAmOutputFile::Fail(const QString& what, int error) {
    if (!m_failed) {
        m_errorText = what + QStringLiteral(" \"") + m_path + QStringLiteral("\": ") + ErrnoText(error);
        m_failed = true;
    }
}

int CAmOutputFile::OpenOnce(const QString& path, int& error) {
    const int fd = OpenLongPath(EncodeFileName(path), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // errno is read at once, before any other call can change it.
    error = fd < 0 ? errno : 0;
    return fd;
}

bool CAmOutputFile::Start(const QString& path, int encoding) {
    // Reusing the object for a new file closes the old one first, without setting its times.
    if (m_fd >= 0)
        Close(0);
    m_path = path;
    m_encoding = encoding;
    m_buffer.clear();
    m_failed = false;
    m_errorText.clear();
    // A run that has already been given up gets no file at all: Start fails with the given-up
    // text, and Open or OpenDescriptor return false before they touch the file system.
    if (GivenUpRun::ThisThreadsRunGivenUp()) {
        m_errorText = GivenUpText(path);
        m_failed = true;
        return false;
    }
    return true;
}

void CAmOutputFile::Begin(int fd, int encoding) {
    m_fd = fd;
    // Only UTF-8 files take AppendUtf8, whether UTF-8 was chosen directly or comes from a UTF-8
    // locale; ANSI in other character sets and UTF-16 go through Encode. ANSI gets no byte-order
    // mark.
    m_bUtf8 = encoding == EncodingUtf8 || (encoding == EncodingAnsi && IsUtf8Name(AnsiCharset()));
    // Leaves room for a threshold's worth of bytes plus some slack, so appends near the threshold
    // rarely reallocate.
    m_buffer.reserve(kFlushThreshold + 4096);
    if (encoding == EncodingUtf8)
        m_buffer.append("\xEF\xBB\xBF");
    else if (encoding == EncodingUtf16)
        m_buffer.append("\xFF\xFE");
}

bool CAmOutputFile::Open(const QString& path, int encoding) {
    if (!Start(path, encoding))
        return false;
    int error = 0;
    int fd = -1;
    // Example with the default 200 ms delay: a file whose access stays denied for 500 ms is
    // created on the fourth attempt, at about 600 ms.
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        fd = OpenOnce(path, error);
        if (fd >= 0 || error != EACCES)
            break;
        QThread::msleep(static_cast<unsigned long>(m_retryDelayMs));
    }
    if (fd < 0) {
        Fail(QStringLiteral("Cannot open"), error);
        return false;
    }
    Begin(fd, encoding);
    return true;
}

bool CAmOutputFile::OpenDescriptor(int fd, const QString& path, int encoding) {
    if (!Start(path, encoding))
        return false;
    // The object later closes this close-on-exec duplicate, so the caller's fd stays open; a
    // negative fd is reported as EBADF without calling fcntl.
    const int own = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0) {
        Fail(QStringLiteral("Cannot open"), fd >= 0 ? errno : EBADF);
        return false;
    }
    struct stat st {};
    // Only a regular file is truncated and rewound; a pipe or a device is written from where it
    // stands. errno is saved before close can change it.
    if (fstat(own, &st) != 0 ||
        (S_ISREG(st.st_mode) && (ftruncate(own, 0) != 0 || lseek(own, 0, SEEK_SET) != 0))) {
        const int error = errno;
        ::close(own);
        Fail(QStringLiteral("Cannot open"), error);
        return false;
    }
    Begin(own, encoding);
    return true;
}

QString CAmOutputFile::KeepLineFeeds(QString value) {
    // Every line feed becomes the single mark unit, so the length of the value does not change.
    value.replace(QLatin1Char('\n'), kLineFeedMark);
    return value;
}

// Appends text as UTF-8 in one pass, with what Write does on the way: line feeds become CR LF, marks
// (with lineFeedMarks) bare line feeds, lone surrogates as ShowUndecodableBytes shows them.
void CAmOutputFile::AppendUtf8(const QString& text, bool lineFeedMarks) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // A value of 0 turns the mark test off: no unit that reaches that test is 0, because 0 is
    // ASCII and is handled earlier.
    const char16_t mark = lineFeedMarks ? kLineFeedMark.unicode() : 0;
    // At most four bytes for each code unit: "\r\n" for a line feed, three for any other unit of the
    // basic plane, four for a shown lone surrogate ("\xFF"), four for a pair.
    const qsizetype start = m_buffer.size();
    // The buffer grows once to the worst case, is written through a raw pointer, and is trimmed at
    // the end to the bytes actually written.
    m_buffer.resize(start + 4 * n);
    char* const first = m_buffer.data() + start;
    char* out = first;
    for (qsizetype i = 0; i < n; ++i) {
        // The loop's own ++i then steps past the unit handled below; when a run ends at n, nothing
        // is left to do.
        i += CopyAsciiRun(s + i, n - i, out);
        if (i == n)
            break;
        char32_t c = s[i];
        // These are the ASCII units CopyAsciiRun left behind: line feeds, written as CR LF, and
        // the units of a tail shorter than a whole group.
        if (c < 0x80) {
            if (c == u'\n')
                *out++ = '\r';
            *out++ = static_cast<char>(c);
            continue;
        }
        if (mark != 0 && c == mark) {
            *out++ = '\n';
            continue;
        }
        // A high surrogate joins only a following low surrogate that is not the mark, so a mark
        // always stays a line feed. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600, which is written as four bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF &&
            s[i + 1] != mark) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            const QByteArray shown = ShownLoneSurrogate(static_cast<char16_t>(c)).toUtf8();
            out = std::copy(shown.begin(), shown.end(), out);
            continue;
        }
        // Example: U+00E9 gives 0xC3 here and then, from the shared last line, 0xA9.
        if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    m_buffer.resize(start + (out - first));
}

bool CAmOutputFile::Write(const QString& text, bool lineFeedMarks) {
    // With no open file a write is a silent success, even after an open has failed.
    if (m_fd < 0)
        return true;
    if (m_bUtf8) {
        AppendUtf8(text, lineFeedMarks);
        if (m_buffer.size() >= kFlushThreshold)
            return Flush();
        return !m_failed;
    }
    QString crlf = text;
    // Line feeds become CR LF before the marks become line feeds; in the other order, the restored
    // line feeds would get a CR as well.
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (lineFeedMarks)
        crlf.replace(kLineFeedMark, QLatin1Char('\n'));
    m_buffer.append(Encode(crlf, m_encoding));
    if (m_buffer.size() >= kFlushThreshold)
        return Flush();
    return !m_failed;
}

bool CAmOutputFile::WriteBytes(const QByteArray& bytes) {
    if (m_fd < 0)
        return true;
    m_buffer.append(bytes);
    if (m_buffer.size() >= kFlushThreshold)
        return Flush();
    return !m_failed;
}

bool CAmOutputFile::Flush() {
    // Once the run is given up, pending bytes are dropped instead of written and the file counts
    // as failed.
    if (GivenUpRun::ThisThreadsRunGivenUp() && !m_buffer.isEmpty()) {
        m_buffer.clear();
        if (!m_failed)
            m_errorText = GivenUpText(m_path);
        m_failed = true;
    }
    const char* data = m_buffer.constData();
    qsizetype left = m_buffer.size();
    // write may take only part of the buffer, so the loop resumes after the bytes written until
    // everything is out or a failure stops it; EINTR repeats the same call.
    while (left > 0 && !m_failed) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(QStringLiteral("Cannot write"), errno);
        } else if (n == 0) {
            // A write of zero bytes is reported as a full disk.
            Fail(QStringLiteral("Short write to"), ENOSPC);
        } else {
            data += n;
            left -= n;
        }
    }
    // The buffer is emptied even after a failure, so those bytes are never tried again.
    m_buffer.clear();
    return !m_failed;
}

bool CAmOutputFile::Close(FileTime stamp) {
    if (m_fd < 0)
        return !m_failed;
    Flush();
    // The times go on after the last byte is written: a later write would move them again.
    if (stamp != 0 && !m_failed) {
        const int64_t seconds = FileTimeToUnixSeconds(stamp);
        // These are the ticks past the whole second, kept non-negative, and tv_nsec takes 100 ns
        // per tick. Example: a remainder of 1234567 ticks gives 123456700 ns.
        int64_t rest = (stamp - kFileTimeUnixEpoch) % kFileTimeTicksPerSecond;
        if (rest < 0)
            rest += kFileTimeTicksPerSecond;
        struct timespec times[2];
        times[0].tv_sec = static_cast<time_t>(seconds);
        times[0].tv_nsec = static_cast<long>(rest * 100);
        times[1] = times[0];
        // The same time is set for both last access and last write.
        futimens(m_fd, times);
    }
    // EINTR from close is not counted as a failure, and the descriptor is given up either way.
    if (::close(m_fd) != 0 && errno != EINTR)
        Fail(QStringLiteral("Cannot close"), errno);
    m_fd = -1;
    return !m_failed;
}
