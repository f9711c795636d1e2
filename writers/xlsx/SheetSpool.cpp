/*
 * Keeps text aside in compressed form. Open makes a nameless temporary file and starts a raw
 * deflate stream. Append feeds text through Deflate, which writes each compressed piece at the
 * file's current end, and Replay finishes the stream and inflates the file back to a sink. The
 * calls must come in the order Open, any number of Appends, then one Replay: Replay ends the
 * deflate stream, so a later Append or Replay fails with "not open". Every failure records its
 * step in ErrorText through Fail.
 */
#include "writers/xlsx/SheetSpool.h"

#include "platform/AnonymousTempFile.h"
#include "platform/ErrnoText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Size of the compression and read-back buffers; Append hands deflate at most sixteen pieces (1
// MiB) at a time, so the count fits zlib's uInt.
constexpr size_t kPiece = 64 * 1024;
// Negative window bits make zlib write and read raw deflate data, with no header or checksum,
// using a 15-bit window.
constexpr int kRawWindowBits = -15;

// Writes all count bytes at offset with pwrite, resuming after partial writes and retrying
// interrupted calls; a write of zero bytes sets errno to EIO so the caller always has a reason to
// report.
bool WriteAll(int fd, const unsigned char* bytes, size_t count, uint64_t offset) {
    while (count > 0) {
        const ssize_t n = pwrite(fd, bytes, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

} // namespace

CAmSheetSpool::~CAmSheetSpool() {
    Close();
}

// Returns false so callers can end with return Fail(...); an error of 0 leaves out the system
// reason.
bool CAmSheetSpool::Fail(const QString& step, int error) {
    m_error = QStringLiteral("the temporary copy of the sheet: %1").arg(step);
    if (error != 0)
        m_error += QStringLiteral(": ") + ErrnoText(error);
    return false;
}

bool CAmSheetSpool::Open() {
    // Releases any file and stream from an earlier Open so the spool can be opened again; the
    // counts are reset below.
    Close();
    m_error.clear();
    QString reason;
    m_fd = CreateAnonymousTempFile(&reason);
    if (m_fd < 0)
        return Fail(QStringLiteral("cannot be created: ") + reason, 0);
    if (deflateInit2(&m_stream, Z_BEST_SPEED, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        // Releases the descriptor that was already created.
        Close();
        return Fail(QStringLiteral("no memory for compression"), 0);
    }
    m_deflating = true;
    m_out.resize(kPiece);
    m_written = 0;
    m_size = 0;
    return true;
}

void CAmSheetSpool::Close() {
    if (m_deflating)
        deflateEnd(&m_stream);
    m_deflating = false;
    m_stream = z_stream{};
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_out.clear();
    m_out.shrink_to_fit();
}

bool CAmSheetSpool::Deflate(int flush) {
    for (;;) {
        m_stream.next_out = m_out.data();
        m_stream.avail_out = static_cast<uInt>(m_out.size());
        // Each pass gives deflate the whole output buffer and then writes what it produced at
        // offset m_written; Z_BUF_ERROR only means no progress was possible and is not treated as
        // fatal.
        const int code = deflate(&m_stream, flush);
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
            return Fail(QStringLiteral("compression error %1").arg(code), 0);
        const size_t produced = m_out.size() - m_stream.avail_out;
        if (!WriteAll(m_fd, m_out.data(), produced, m_written))
            return Fail(QStringLiteral("cannot be written"), errno);
        m_written += produced;
        // With Z_FINISH the loop runs until the stream end. Otherwise a full output buffer may
        // leave output pending, so the loop stops only when the input is used up and the buffer
        // still had room.
        if (flush == Z_FINISH ? code == Z_STREAM_END : m_stream.avail_in == 0 && m_stream.avail_out != 0)
            return true;
    }
}

bool CAmSheetSpool::Append(const char* bytes, size_t count) {
    // An earlier failure keeps its own text; only when there is none does this record "not open".
    if (!m_deflating)
        return m_error.isEmpty() ? Fail(QStringLiteral("not open"), 0) : false;
    while (count > 0) {
        const size_t step = std::min<size_t>(count, kPiece * 16);
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        m_stream.avail_in = static_cast<uInt>(step);
        if (!Deflate(Z_NO_FLUSH))
            return false;
        bytes += step;
        count -= step;
        // m_size counts uncompressed bytes, and Replay checks the read-back total against it.
        m_size += step;
    }
    return true;
}

bool CAmSheetSpool::Replay(const std::function<bool(const char* bytes, size_t count)>& sink) {
    if (!m_deflating)
        return m_error.isEmpty() ? Fail(QStringLiteral("not open"), 0) : false;
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    // Z_FINISH flushes the rest of the stream. The deflate state is ended even when that fails, so
    // nothing more can be appended.
    const bool finished = Deflate(Z_FINISH);
    deflateEnd(&m_stream);
    m_deflating = false;
    if (!finished)
        return false;

    z_stream inflater{};
    if (inflateInit2(&inflater, kRawWindowBits) != Z_OK)
        return Fail(QStringLiteral("no memory for decompression"), 0);
    std::vector<unsigned char> in(kPiece);
    std::vector<unsigned char> out(kPiece);
    uint64_t offset = 0;
    uint64_t delivered = 0;
    bool ok = true;
    int code = Z_OK;
    // Reads the file from its start whenever the inflater's input runs out; reaching the end of
    // the file before the stream end is reported as a read failure with EIO.
    while (ok && code != Z_STREAM_END) {
        if (inflater.avail_in == 0) {
            const ssize_t n = pread(m_fd, in.data(), in.size(), static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = Fail(QStringLiteral("cannot be read back"), n < 0 ? errno : EIO);
                break;
            }
            offset += static_cast<uint64_t>(n);
            inflater.next_in = in.data();
            inflater.avail_in = static_cast<uInt>(n);
        }
        inflater.next_out = out.data();
        inflater.avail_out = static_cast<uInt>(out.size());
        code = inflate(&inflater, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END) {
            ok = Fail(QStringLiteral("damaged (decompression error %1)").arg(code), 0);
            break;
        }
        const size_t produced = out.size() - inflater.avail_out;
        delivered += produced;
        // A sink that refuses a piece ends the loop with no error text.
        if (produced > 0 && !sink(reinterpret_cast<const char*>(out.data()), produced))
            ok = false;
    }
    inflateEnd(&inflater);
    // The inflated total must equal the bytes Append took; for example, 5000 appended but 4096
    // delivered fails with "read back 4096 of 5000 bytes".
    if (ok && delivered != m_size)
        ok = Fail(QStringLiteral("read back %1 of %2 bytes").arg(delivered).arg(m_size), 0);
    return ok;
}
