/*
 * Parses the codec configuration payloads of MP4 audio sample entries (AAC, AC-3, E-AC-3, FLAC,
 * ALAC) into an Mp4AudioConfig, and walks an MPEG-4 ES descriptor to find its DecoderSpecificInfo.
 * Each parser sets only the fields its payload states, so a field left at 0 lets the sample
 * entry's own value stand, and each returns false on input too short to hold its fields.
 * ParseEsDescriptor gives the specific info as an offset and size into the caller's buffer. The
 * caller passes that range to ParseAudioSpecificConfig when HasAudioSpecificConfig accepts the
 * object type.
 */
#include "media/Mp4DecoderConfig.h"

#include "media/AacAudioConfig.h"
#include "platform/ByteOrder.h"

bool ParseAudioSpecificConfig(const uint8_t* data, size_t size, Mp4AudioConfig& config) {
    AacAudioConfig aac;
    if (!ParseAacAudioConfig(data, size, aac))
        return false;
    // Only nonzero values are copied, so a rate or channel count already in config survives when
    // the AAC configuration leaves it out.
    if (aac.sampleRate != 0)
        config.sampleRate = aac.sampleRate;
    if (aac.channels != 0)
        config.channels = aac.channels;
    return true;
}

namespace {

// AC-3 nominal bit rates (kbit/s) by bit_rate_code, channels by audio coding mode, rates by fscod.
constexpr int32_t kAc3Rates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                   192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint8_t kAcmodChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr uint32_t kAc3Frequency[4] = {48000, 44100, 32000, 0};

} // namespace

bool ParseAc3Config(const uint8_t* data, size_t size, Mp4AudioConfig& config) {
    if (size < 3)
        return false;
    const uint32_t bits = Be24(data);
    // The 24 bits hold fscod in bits 23-22, acmod in 13-11, lfeon in bit 10 and bit_rate_code in
    // 9-5; the bits in between are not used here.
    const uint32_t fscod = (bits >> 22) & 3;
    const uint32_t acmod = (bits >> 11) & 7;
    const uint32_t lfeon = (bits >> 10) & 1;
    const uint32_t bitRateCode = (bits >> 5) & 31;
    // A code of 19 or more leaves bitRate as it was, which is 0 on a fresh config.
    if (bitRateCode < 19)
        config.bitRate = kAc3Rates[bitRateCode];
    // For example acmod 7 (five channels in the table) with lfeon 1 gives 6 channels.
    config.channels = static_cast<uint8_t>(kAcmodChannels[acmod] + lfeon);
    // fscod 3 maps to 0, which Mp4AudioConfig treats as not stated.
    config.sampleRate = kAc3Frequency[fscod];
    return true;
}

bool ParseEac3Config(const uint8_t* data, size_t size, Mp4AudioConfig& config) {
    if (size < 2)
        return false;
    // The first 16 bits are a 13-bit data rate and a 3-bit substream count less one; for example
    // 0x0C00 gives 384 kbit/s and one substream.
    const uint16_t head = Be16(data);
    config.bitRate = head >> 3;
    const int substreams = (head & 7) + 1;
    size_t at = 2;
    // Each substream takes three bytes plus one when it has dependents, so rate and channels are
    // overwritten each time and the last substream's values stand.
    for (int i = 0; i < substreams; ++i) {
        if (at + 3 > size)
            return false;
        const uint8_t first = data[at];
        const uint16_t bits = Be16(data + at + 1);
        at += 3;
        // Within the 16 bits after the substream's first byte, acmod is bits 11-9, lfeon bit 8 and
        // the dependent count bits 4-1; fscod is the first byte's top two bits.
        const uint32_t acmod = (bits >> 9) & 7;
        const uint32_t lfeon = (bits >> 8) & 1;
        const uint32_t dependents = (bits >> 1) & 15;
        config.channels = static_cast<uint8_t>(kAcmodChannels[acmod] + lfeon);
        config.sampleRate = kAc3Frequency[first >> 6];
        if (dependents != 0)
            ++at; // channel locations
    }
    return true;
}

bool ParseFlacConfig(const uint8_t* data, size_t size, Mp4AudioConfig& config) {
    constexpr size_t kStreamInfo = 34;
    // The first metadata block must be type 0 (STREAMINFO; the last-block bit is masked off) and
    // its 24-bit length must be at least 34 bytes.
    if (size < 4 + kStreamInfo || (data[0] & 0x7F) != 0 || Be24(data + 1) < kStreamInfo)
        return false;
    const uint8_t* info = data + 4;
    // Sample rate (20 bits), channels - 1 (3 bits), bits per sample - 1 (5 bits).
    const uint32_t packed = Be32(info + 10);
    // For 44100 Hz stereo 16-bit audio, packed >> 12 is 44100, the channel field is 1 (2 channels)
    // and the bit field is 15 (16 bits).
    const uint32_t rate = packed >> 12;
    if (rate == 0)
        return false;
    config.sampleRate = rate;
    config.channels = static_cast<uint8_t>(((packed >> 9) & 7) + 1);
    config.bitsPerSample = static_cast<uint8_t>(((packed >> 4) & 31) + 1);
    return true;
}

bool ParseAlacConfig(const uint8_t* data, size_t size, Mp4AudioConfig& config) {
    // Frame length (32 bits), compatible version, bit depth, three tuning bytes, channels, maximum run
    // (16 bits), maximum frame bytes, average bit rate and sample rate (32 bits each).
    if (size < 24)
        return false;
    // The offsets follow the layout in the comment above: bit depth at byte 5, channels at 9 and
    // the sample rate in bytes 20-23, which is why 24 bytes are needed.
    config.bitsPerSample = data[5];
    config.channels = data[9];
    config.sampleRate = Be32(data + 20);
    return true;
}

namespace {

// A descriptor's tag and expandable size at at; moves at past them.
bool ReadDescriptorHeader(const uint8_t* data, size_t size, size_t& at, uint8_t& tag, size_t& length) {
    if (at >= size)
        return false;
    // The size takes up to four bytes of 7 bits each while the high bit is set; for example 0x80
    // 0x80 0x80 0x22 gives 34.
    tag = data[at++];
    length = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= size)
            return false;
        const uint8_t byte = data[at++];
        length = (length << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0)
            return true;
    }
    return true;
}

constexpr uint8_t kEsDescriptorTag = 3;
constexpr uint8_t kDecoderConfigTag = 4;
constexpr uint8_t kDecoderSpecificTag = 5;

} // namespace

bool ParseEsDescriptor(const uint8_t* data, size_t size, Mp4EsDescriptor& descriptor) {
    size_t at = 0;
    uint8_t tag = 0;
    size_t length = 0;
    if (!ReadDescriptorHeader(data, size, at, tag, length) || tag != kEsDescriptorTag || at + 3 > size)
        return false;
    // After the 2-byte ES id, the flags byte marks an optional dependency id (0x80), a
    // length-prefixed URL (0x40) and an OCR id (0x20), which are skipped in that order.
    const uint8_t flags = data[at + 2];
    at += 3; // ES id, flags
    if ((flags & 0x80) != 0)
        at += 2; // the stream it depends on
    if ((flags & 0x40) != 0) {
        if (at >= size)
            return false;
        // The URL is one length byte followed by that many bytes; an overrun is caught by the
        // bounds checks of the next descriptor header.
        at += 1 + data[at]; // URL
    }
    if ((flags & 0x20) != 0)
        at += 2; // OCR stream
    // The decoder configuration needs 13 bytes: object type, stream type, 3-byte buffer size,
    // 4-byte maximum rate, then the 4-byte average rate at offset 9.
    if (!ReadDescriptorHeader(data, size, at, tag, length) || tag != kDecoderConfigTag || at + 13 > size)
        return false;
    descriptor.objectType = data[at];
    descriptor.avgBitRate = Be32(data + at + 9);
    // The average is recorded before the specific info is checked, so a caller can use it even
    // when this returns false.
    descriptor.hasAverage = true;
    // The DecoderSpecificInfo header must start inside the decoder configuration descriptor.
    const size_t configEnd = at + length;
    at += 13;
    if (at >= configEnd || !ReadDescriptorHeader(data, size, at, tag, length) || tag != kDecoderSpecificTag)
        return false;
    // The first test guards the subtraction, so the specific info must fit wholly within data.
    if (at > size || length > size - at)
        return false;
    descriptor.specificOffset = at;
    descriptor.specificSize = length;
    return true;
}

bool HasAudioSpecificConfig(uint8_t objectType) {
    return objectType == 0x40 || (objectType >= 0x66 && objectType <= 0x68);
}

bool IsMpegAudioObject(uint8_t objectType) {
    return objectType == 0x6B || objectType == 0x69;
}
