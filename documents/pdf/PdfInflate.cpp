#include "documents/pdf/PdfInflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// Closes the inflater on every way out.
class Inflater {
public:
    Inflater() { m_ready = inflateInit2(&m_stream, 15) == Z_OK; }
    ~Inflater() {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool Ready() const { return m_ready; }
    z_stream& Stream() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

// InflatePdfStream, with the bytes inflated in total, also when the stream was refused.
PdfInflateResult Inflate(const uint8_t* data, size_t size, size_t maxOutput, std::vector<uint8_t>& output,
                         size_t& total) {
    output.clear();
    output.shrink_to_fit();
    if (data == nullptr || size == 0)
        return PdfInflateResult::kDamaged;
    Inflater inflater;
    if (!inflater.Ready())
        return PdfInflateResult::kDamaged;
    z_stream& stream = inflater.Stream();
    // The output comes in pieces and is then copied once into a vector of its size: the cost follows the
    // bytes, and at most twice them are held.
    constexpr size_t kPiece = 65536;
    std::vector<std::vector<uint8_t>> pieces;
    size_t fed = 0;
    for (;;) {
        if (stream.avail_in == 0 && fed < size) {
            const size_t count = std::min<size_t>(size - fed, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(data + fed);
            stream.avail_in = static_cast<uInt>(count);
            fed += count;
        }
        if (pieces.empty() || stream.avail_out == 0) {
            pieces.emplace_back(kPiece);
            stream.next_out = pieces.back().data();
            stream.avail_out = static_cast<uInt>(kPiece);
        }
        const uInt room = stream.avail_out;
        const int result = inflate(&stream, Z_NO_FLUSH);
        total += room - stream.avail_out;
        if (total > maxOutput)
            return PdfInflateResult::kTooLong;
        if (result == Z_STREAM_END)
            break;
        // Z_BUF_ERROR: no progress was possible, which with all the input given means that it ended early.
        const bool stalled = result == Z_BUF_ERROR && stream.avail_in == 0 && fed == size;
        if ((result != Z_OK && result != Z_BUF_ERROR) || stalled)
            return PdfInflateResult::kDamaged;
    }
    output.reserve(total);
    for (const std::vector<uint8_t>& piece : pieces) {
        const size_t count = std::min(piece.size(), total - output.size());
        output.insert(output.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
    }
    return PdfInflateResult::kDone;
}

} // namespace

PdfInflateResult InflatePdfStream(const uint8_t* data, size_t size, size_t maxOutput,
                                  std::vector<uint8_t>& output, size_t* inflatedBytes) {
    size_t total = 0;
    const PdfInflateResult result = Inflate(data, size, maxOutput, output, total);
    if (inflatedBytes)
        *inflatedBytes = total;
    return result;
}
