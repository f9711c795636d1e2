#include "documents/pdf/PdfInflate.h"

#include <zlib.h>

#include <cstddef>

bool InflatePdfStream(const uint8_t* data, size_t size, std::vector<uint8_t>& output) {
    if (data == nullptr || size == 0 || size > UINT32_MAX)
        return false;
    std::vector<uint8_t> buffer(kMaxInflated);
    z_stream stream{};
    if (inflateInit2(&stream, 15) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    // One call: Z_STREAM_END only when the whole stream fit; Z_BUF_ERROR (output full or input short)
    // and every other result give nothing.
    const int result = inflate(&stream, Z_FINISH);
    const size_t produced = buffer.size() - stream.avail_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return false;
    // Only the bytes inflated are kept: callers may hold many streams at once.
    output = std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
    return true;
}
