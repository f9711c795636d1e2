#pragma once

#include "media/mpeg/MpegVideoHeaders.h"
#include "media/mpeg/StreamAudioValues.h"

#include <cstdint>
#include <vector>

class CMpegBitReader;
class CMpegHeadersSought;
struct CMultimediaInfo;

// What an elementary stream's payload starts with, as far as its headers are read.
enum class MpegPayloadKind {
    kNone,
    kVideo,          // MPEG-1/2 video
    kAudio,          // MPEG audio, or AAC in ADTS frames
    kMpegAudio,      // MPEG audio only
    kPrivateStream1, // a DVD substream id, then AC-3, DTS or LPCM
    kAc3Frames,      // AC-3 or E-AC-3 frames without a substream id
};

// The kind of payload a PES stream id carries in a program stream.
MpegPayloadKind PayloadKindOfStreamId(uint8_t streamId);

// Reads the video and audio headers at the start of a payload into the multimedia record.
class CMpegPayloadHeaders {
public:
    CMpegPayloadHeaders(CMpegBitReader& bits, CMultimediaInfo& media, CMpegHeadersSought& sought);

    // The headers of a payload of the kind, from the reading position to the byte offset payloadEnd.
    void Read(MpegPayloadKind kind, uint64_t payloadEnd);
    CMpegVideoHeaders& Video() { return m_video; }
    // Names the audio format where no header gave values yet.
    void NameAudio(const QString& format);

private:
    // Reads the payload's bytes into m_payload; false when it holds none.
    bool LoadPayload(uint64_t payloadEnd);
    // MPEG audio, or AAC in ADTS frames where adts is set.
    void ReadAudio(bool adts);
    void ReadPrivateStream1();
    // Puts the values of an audio header in the record: the first confirmed header stands, and an
    // unconfirmed one only where no header is there yet.
    void Take(const StreamAudioValues& values, FrameConfirmation confirmation);

    CMpegBitReader& m_bits;
    CMultimediaInfo& m_media;
    CMpegHeadersSought& m_sought;
    CMpegVideoHeaders m_video;
    std::vector<uint8_t> m_payload;
    // What the record's audio values come from.
    FrameConfirmation m_audio = FrameConfirmation::kNone;
};
