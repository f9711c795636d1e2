/*
 * Reads MPEG audio frame headers through CMorFile and reports whether a run of frames all state
 * the first one's bit-rate index. It does this either by walking frame lengths on from one
 * position or by visiting given sample starts.
 */
#include "media/MpegAudioFrames.h"

#include "platform/MorFile.h"

namespace {

// The frames compared after the first.
constexpr int kFramesCompared = 16;

bool ReadHeaderAt(CMorFile& file, uint64_t position, uint64_t end, CMpegAudioHeader& header) {
    uint8_t bytes[4];
    // Needs four whole bytes before end. A failed seek, a short read or an invalid header all give
    // false.
    if (position >= end || end - position < sizeof bytes)
        return false;
    uint32_t got = sizeof bytes;
    return file.Seek(static_cast<int64_t>(position), CMorFile::kBegin) && file.Read(bytes, got) &&
           got == sizeof bytes && DecodeMpegAudioHeader(bytes, header) != 0;
}

uint32_t BitRate(const CMpegAudioHeader& header) {
    return MpegAudioBitRate(header.versionClass, header.layer, header.bitRateIndex);
}

} // namespace

bool ReadMpegAudioFrames(CMorFile& file, uint64_t position, uint64_t end, CMpegAudioHeader& first,
                         uint32_t& constantRate) {
    constantRate = 0;
    if (!ReadHeaderAt(file, position, end, first))
        return false;
    const uint32_t rate = BitRate(first);
    const uint32_t samplingRate = MpegAudioSamplingRate(first);
    CMpegAudioHeader header = first;
    // Each step uses the current frame's bit rate and padding but the first frame's sampling rate.
    // For example, MPEG-1 Layer III at 128 kbit/s and 44100 Hz moves 417 bytes.
    for (int i = 0; i < kFramesCompared; ++i) {
        const uint32_t length = MpegAudioFrameLength(header.versionClass, header.layer, BitRate(header),
                                                     samplingRate, header.padding);
        position += length;
        // A stream of fewer frames than compared ends where its last frame does.
        if (length != 0 && position == end)
            break;
        // Free format (length 0), a missing header or another index ends the walk with
        // constantRate left at 0. The first header stays valid.
        if (length == 0 || !ReadHeaderAt(file, position, end, header) ||
            header.bitRateIndex != first.bitRateIndex)
            return true;
    }
    constantRate = rate;
    return true;
}

bool ReadMpegAudioFramesAt(CMorFile& file, const std::vector<uint64_t>& starts, uint64_t end,
                           CMpegAudioHeader& first, uint32_t& constantRate) {
    constantRate = 0;
    if (starts.empty() || !ReadHeaderAt(file, starts.front(), end, first))
        return false;
    CMpegAudioHeader header;
    for (size_t i = 1; i < starts.size(); ++i) {
        if (!ReadHeaderAt(file, starts[i], end, header) || header.bitRateIndex != first.bitRateIndex)
            return true;
    }
    // Reached only when every later start held a header with the same index; a single start
    // counts.
    constantRate = BitRate(first);
    return true;
}
