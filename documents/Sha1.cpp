#include "documents/Sha1.h"

#include "documents/HashEndian.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

void TransformBytes(Sha1Context& ctx, const uint8_t* bytes) {
    uint32_t block[16];
    for (int i = 0; i < 16; ++i)
        block[i] = hashendian::Load32BE(bytes + 4 * i);
    Sha1Transform(ctx, block);
}

} // namespace

void Sha1Transform(Sha1Context& ctx, const uint32_t block[16]) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = block[t];
    for (int t = 16; t < 80; ++t)
        w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = ctx.state[0], b = ctx.state[1], c = ctx.state[2], d = ctx.state[3], e = ctx.state[4];
    auto round = [&](uint32_t f, uint32_t k, uint32_t wt) {
        const uint32_t temp = std::rotl(a, 5) + f + e + k + wt;
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t)
        round(d ^ (b & (c ^ d)), 0x5a827999, w[t]);
    for (int t = 20; t < 40; ++t)
        round(b ^ c ^ d, 0x6ed9eba1, w[t]);
    for (int t = 40; t < 60; ++t)
        round((b & c) | (d & (b | c)), 0x8f1bbcdc, w[t]);
    for (int t = 60; t < 80; ++t)
        round(b ^ c ^ d, 0xca62c1d6, w[t]);
    ctx.state[0] += a;
    ctx.state[1] += b;
    ctx.state[2] += c;
    ctx.state[3] += d;
    ctx.state[4] += e;
}

void Sha1Init(Sha1Context& ctx) {
    ctx = Sha1Context{};
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.state[4] = 0xc3d2e1f0;
}

void Sha1Update(Sha1Context& ctx, const uint8_t* data, size_t n) {
    if (n == 0)
        return;
    const uint64_t count = (static_cast<uint64_t>(ctx.byteCount[0]) << 32 | ctx.byteCount[1]) + n;
    ctx.byteCount[0] = static_cast<uint32_t>(count >> 32);
    ctx.byteCount[1] = static_cast<uint32_t>(count);
    if (ctx.bufferCount + n < 64) {
        std::memcpy(ctx.buffer + ctx.bufferCount, data, n);
        ctx.bufferCount += static_cast<uint32_t>(n);
        return;
    }
    const size_t fill = 64 - ctx.bufferCount;
    std::memcpy(ctx.buffer + ctx.bufferCount, data, fill);
    TransformBytes(ctx, ctx.buffer);
    data += fill;
    n -= fill;
    for (; n >= 64; n -= 64, data += 64)
        TransformBytes(ctx, data);
    std::memcpy(ctx.buffer, data, n);
    ctx.bufferCount = static_cast<uint32_t>(n);
}

void Sha1Final(Sha1Context& ctx, uint8_t out[20]) {
    const uint64_t bits = (static_cast<uint64_t>(ctx.byteCount[0]) << 32 | ctx.byteCount[1]) * 8;
    static constexpr uint8_t kPadding[64] = {0x80};
    const uint32_t pos = ctx.bufferCount;
    Sha1Update(ctx, kPadding, pos < 56 ? 56 - pos : 120 - pos);
    uint8_t length[8];
    hashendian::Store64BE(length, bits);
    Sha1Update(ctx, length, 8);
    for (int i = 0; i < 5; ++i)
        hashendian::Store32BE(out + 4 * i, ctx.state[i]);
}
