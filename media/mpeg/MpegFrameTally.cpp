#include "media/mpeg/MpegFrameTally.h"

#include "media/MpegAudioHeader.h"
#include "media/mpeg/Ac3Header.h"
#include "media/mpeg/DtsHeader.h"

namespace {

constexpr double kTicksPerSecond = 90000;
// Enough bytes for an MPEG audio, AC-3 or DTS frame header.
constexpr size_t kHeaderBytes = 15;

bool MpegAudioFrameAt(const uint8_t* bytes, size_t size, size_t& length, double& ticks) {
    CMpegAudioHeader header;
    if (size < 4 || !DecodeMpegAudioHeader(bytes, header))
        return false;
    const uint32_t rate = MpegAudioSamplingRate(header);
    length = MpegAudioFrameLength(header.versionClass, header.layer,
                                  MpegAudioBitRate(header.versionClass, header.layer, header.bitRateIndex),
                                  rate, header.padding);
    if (length == 0 || rate == 0)
        return false;
    ticks = MpegAudioSamplesPerFrame(header.versionClass, header.layer) * kTicksPerSecond / rate;
    return true;
}

bool Ac3FrameAt(const uint8_t* bytes, size_t size, size_t& length, double& ticks) {
    StreamAudioValues values;
    uint32_t frameBytes = 0;
    if (!ReadAc3Frame(bytes, size, values, frameBytes) || frameBytes == 0 || values.frequency == 0)
        return false;
    length = frameBytes;
    ticks = values.samplesPerFrame * kTicksPerSecond / (values.frequency * 10.0);
    return true;
}

bool DtsFrameAt(const uint8_t* bytes, size_t size, size_t& length, double& ticks) {
    StreamAudioValues values;
    uint32_t frameBytes = 0;
    if (!ReadDtsFrame(bytes, size, values, frameBytes) || values.frequency == 0)
        return false;
    length = frameBytes;
    ticks = values.samplesPerFrame * kTicksPerSecond / (values.frequency * 10.0);
    return true;
}

// A header that the next frame bears out, or whose frame runs past the bytes.
bool ConfirmedFrameAt(CMpegFrameTally::FrameAt frameAt, const uint8_t* bytes, size_t size, size_t at) {
    size_t length = 0;
    double ticks = 0;
    if (!frameAt(bytes + at, size - at, length, ticks))
        return false;
    size_t nextLength = 0;
    return at + length + 4 > size || frameAt(bytes + at + length, size - at - length, nextLength, ticks);
}

// Moves at to the next confirmed header; false when the bytes hold none.
bool Resync(CMpegFrameTally::FrameAt frameAt, const uint8_t* bytes, size_t size, size_t& at) {
    while (at < size && !ConfirmedFrameAt(frameAt, bytes, size, at))
        ++at;
    return at < size;
}

} // namespace

void CMpegFrameTally::Count(uint8_t streamId, MpegPayloadKind kind, bool stamped, const uint8_t* bytes,
                            size_t size) {
    Stream& stream = m_streams[streamId];
    stream.restart = stamped;
    switch (kind) {
    case MpegPayloadKind::kVideo:
        CountPictures(stream, bytes, size);
        break;
    case MpegPayloadKind::kAudio:
    case MpegPayloadKind::kMpegAudio:
        CountAudio(stream, MpegAudioFrameAt, bytes, size);
        break;
    case MpegPayloadKind::kAc3Frames:
        CountAudio(stream, Ac3FrameAt, bytes, size);
        break;
    case MpegPayloadKind::kPrivateStream1:
        // AC-3 or DTS after the substream id, the frame count and the first access unit pointer.
        if (size > 4 && bytes[0] >= 0x80 && bytes[0] <= 0x87)
            CountAudio(stream, Ac3FrameAt, bytes + 4, size - 4);
        else if (size > 4 && bytes[0] >= 0x88 && bytes[0] <= 0x8F)
            CountAudio(stream, DtsFrameAt, bytes + 4, size - 4);
        break;
    case MpegPayloadKind::kNone:
        break;
    }
    // A stamped packet where no frame starts.
    if (stream.restart)
        Restart(stream);
}

void CMpegFrameTally::Restart(Stream& stream) {
    stream.audio.ticks = 0;
    stream.video.pictures = 0;
    stream.video.groupEnded = false;
    stream.restart = false;
}

void CMpegFrameTally::CountAudio(Stream& stream, FrameAt frameAt, const uint8_t* data, size_t dataSize) {
    AudioFrames& frames = stream.audio;
    // A header split across packets is read whole.
    std::vector<uint8_t> joined;
    const uint8_t* bytes = data;
    size_t size = dataSize;
    // A frame whose header started in the packet before is not the one a stamp of this packet dates.
    const size_t ownFrom = frames.split.size();
    if (!frames.split.empty()) {
        joined = frames.split;
        joined.insert(joined.end(), data, data + dataSize);
        bytes = joined.data();
        size = joined.size();
        frames.split.clear();
    }
    size_t at = 0;
    if (frames.following) {
        if (frames.carry >= size) {
            frames.carry -= size;
            return;
        }
        at = frames.carry;
    } else if (!Resync(frameAt, bytes, size, at)) {
        // A payload may start inside a frame with bytes that look like a header.
        return;
    }
    while (at < size) {
        size_t length = 0;
        double ticks = 0;
        if (frameAt(bytes + at, size - at, length, ticks)) {
            if (stream.restart && at >= ownFrom)
                Restart(stream);
            frames.ticks += ticks;
            at += length;
            continue;
        }
        if (size - at < kHeaderBytes) {
            frames.split.assign(bytes + at, bytes + size);
            frames.following = true;
            frames.carry = 0;
            return;
        }
        // Lost: the next confirmed header takes up again.
        if (!Resync(frameAt, bytes, size, at)) {
            frames.following = false;
            return;
        }
    }
    frames.following = true;
    frames.carry = at - size;
}

void CMpegFrameTally::CountPictures(Stream& stream, const uint8_t* bytes, size_t size) {
    PictureRun& video = stream.video;
    // A picture starts with the start code 0x00000100; a sequence header 0x000001B3, a group 0x000001B8.
    uint32_t recent = video.recent;
    for (size_t i = 0; i < size; ++i) {
        if (recent == 0x000001) {
            if (bytes[i] == 0x00) {
                // A start code begun in the packet before belongs to it.
                if (stream.restart && i >= 3)
                    Restart(stream);
                if (!video.groupEnded)
                    ++video.pictures;
            } else if ((bytes[i] == 0xB3 || bytes[i] == 0xB8) && video.pictures > 0) {
                video.groupEnded = true;
            }
        }
        recent = ((recent << 8) | bytes[i]) & 0xFFFFFF;
    }
    video.recent = recent;
}
