#pragma once

#include "media/mpeg/MpegPayloadHeaders.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The frames each PES stream holds from its last time stamp on, which that stamp leaves out of the
// stream's length: audio frames as 90 kHz ticks, video as pictures. Audio frames are followed from packet
// to packet of a stream; where the bytes leave the frame lengths, the next confirmed header takes up again.
class CMpegFrameTally {
public:
    // Counts the frames starting in a packet's payload of the kind. In a stamped packet (one with a time
    // stamp), the frames before the first that starts in it no longer count: the stamp dates that one.
    void Count(uint8_t streamId, MpegPayloadKind kind, bool stamped, const uint8_t* bytes, size_t size);
    // The 90 kHz ticks of the audio frames since the stream's last stamp.
    double AudioTicks(uint8_t streamId) const { return m_streams[streamId].audio.ticks; }
    // The pictures since the stream's last stamp, up to the next group of pictures: a picture of a later
    // group has no time of its own without a stamp.
    uint32_t Pictures(uint8_t streamId) const { return m_streams[streamId].video.pictures; }

    // The length in bytes and the 90 kHz ticks of the audio frame whose header starts bytes; false when
    // none does.
    using FrameAt = bool (*)(const uint8_t* bytes, size_t size, size_t& length, double& ticks);

private:
    struct AudioFrames {
        double ticks = 0;
        // Bytes of the last frame that lie in the stream's next packet, when the frames were followed.
        size_t carry = 0;
        bool following = false;
        // The start of a header that the packet cut off.
        std::vector<uint8_t> split;
    };
    struct PictureRun {
        uint32_t pictures = 0;
        // The last three bytes of the stream, for a start code split across packets.
        uint32_t recent = 0xFFFFFF;
        // A sequence or group header followed the pictures counted.
        bool groupEnded = false;
    };
    struct Stream {
        AudioFrames audio;
        PictureRun video;
        // A stamped packet whose first frame is still to come.
        bool restart = false;
    };

    static void Restart(Stream& stream);
    static void CountAudio(Stream& stream, FrameAt frameAt, const uint8_t* data, size_t dataSize);
    static void CountPictures(Stream& stream, const uint8_t* bytes, size_t size);

    std::array<Stream, 256> m_streams{};
};
