#include "media/MpegReader.h"

#include "media/mpeg/MpegScan.h"
#include "media/mpeg/ProgramStream.h"
#include "media/mpeg/TransportStream.h"
#include "media/mpeg/VideoElementaryStream.h"
#include "model/MultimediaInfo.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kPackStart = 0x000001BA;
constexpr uint32_t kSequenceHeader = 0x000001B3;

// A transport stream lasts from its first program clock reference to its last; clockSpan is that in ms, 0
// without two of them.
bool ReadTransportStream(CMpegScan& scan, uint64_t& clockSpan) {
    CMpegTransportStream stream(scan);
    const bool result = stream.Parse();
    clockSpan = stream.ClockSpanMs();
    return result;
}

// The layer of the stream the file starts with, or whose first pack or sequence header the first 30 start
// codes reach.
bool ReadStream(CMpegScan& scan, uint64_t& clockSpan) {
    CMpegBitReader& bits = scan.bits;
    uint64_t code = 0;
    if (!bits.Peek(32, code))
        return false;
    if (code == kPackStart)
        return CMpegProgramStream(scan).Parse();
    if (code == kSequenceHeader)
        return CMpegVideoElementaryStream(scan).Parse();
    if ((code >> 24) == 0x47 && CMpegTransportStream::LooksLikePacketStart(scan, 0))
        return ReadTransportStream(scan, clockSpan);
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (!bits.NextStartCode() || !bits.Peek(32, code))
            return false;
        if (code == kPackStart)
            return CMpegProgramStream(scan).Parse();
        if (code == kSequenceHeader)
            return CMpegVideoElementaryStream(scan).Parse();
        if (!bits.SkipBits(8))
            return false;
    }
    return false;
}

// The longest stream, from its first time stamp to the end of the frames after its last, in ms: the pictures
// last a frame period each.
int64_t LongestStreamMs(const CMpegScan& scan) {
    double longest = 0;
    for (int id = 0; id < 256; ++id) {
        const uint8_t streamId = static_cast<uint8_t>(id);
        uint64_t span = 0;
        if (!scan.stamps.Span(streamId, span))
            continue;
        double ticks = static_cast<double>(span) + scan.frames.AudioTicks(streamId);
        if (scan.media.m_nFPS > 0)
            ticks += scan.frames.Pictures(streamId) * 9000000.0 / scan.media.m_nFPS;
        longest = std::max(longest, ticks);
    }
    return std::llround(longest / 90);
}

} // namespace

bool CMpegReader::Read(const QString& path, CMultimediaInfo* media, CMusicTagInfo* /*tags*/,
                       const CAmReadContext& context) {
    CMpegScan scan(context, *media);
    if (!scan.bits.Open(path))
        return false;
    uint64_t clockSpan = 0;
    const bool result = ReadStream(scan, clockSpan);
    scan.bits.Close();
    if (clockSpan > 0) {
        media->m_nLength = static_cast<int64_t>(clockSpan);
        return result;
    }
    // Otherwise the longest stream, where it is longer than what the headers gave.
    const int64_t longest = LongestStreamMs(scan);
    if (longest > media->m_nLength)
        media->m_nLength = longest;
    return result;
}
