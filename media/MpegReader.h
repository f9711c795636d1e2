#pragma once

#include "platform/MorFile.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

struct CMultimediaInfo;
struct CMusicTagInfo;
class CAmReadContext;

// Reader of MPEG-1/2 program streams, MPEG-2 transport streams (188-byte packets) and MPEG video
// elementary streams. Reads the beginning of the file until the headers of the announced streams are
// known, then the last 512 KiB for the final time stamps. One object per file.
class CMpegReader {
public:
    CMpegReader();
    ~CMpegReader();
    CMpegReader(const CMpegReader&) = delete;
    CMpegReader& operator=(const CMpegReader&) = delete;

    // Fills media from the file at path; the result of the parse, false when the file cannot be opened.
    // The tag record is accepted and left alone.
    bool Read(const QString& path, CMultimediaInfo* media, CMusicTagInfo* tags,
              const CAmReadContext& context);

private:
    struct StreamSlot {
        uint64_t firstPts = 0;
        uint64_t lastPts = 0;
        uint8_t seen = 0;
    };

    // Bit reader: most significant bit first, with a look-ahead of up to 64 peeked bits.
    bool ReadBits(int count, uint64_t& value, bool peek = false);
    bool Peek(int count, uint64_t& value) { return ReadBits(count, value, true); }
    bool SkipBits(int count);
    // Offset in bits of the next bit to read.
    uint64_t BitPosition() const;
    uint64_t BytePosition() const { return BitPosition() / 8; }
    // Loads the byte at the file position as the current byte and empties the look-ahead.
    void ResetBits();
    // Moves forward to the byte offset target (never backwards).
    bool MoveTo(uint64_t target);
    // Moves to the byte offset target, also backwards.
    bool GoTo(uint64_t target);
    // Jumps to 512 KiB before the end of the file (its start when smaller).
    bool SeekTail();
    // Counts bytes passed by a long scan; false when the run was asked to stop (polled every MiB).
    bool KeepScanning(uint64_t bytes);
    bool StopRequested() const;
    void ReportProgress() const;

    bool NextStartCode();
    bool FindStartCode(uint32_t code);
    bool Parse();
    bool HeadersPending() const;
    bool ParseProgramStream();
    bool ParseMpeg1Pack();
    bool ParseMpeg2PackHeader();
    bool ParseSystemHeader();
    bool ParseMpeg1PesPacket();
    bool ParsePesPacket(uint32_t limit);
    bool ReadPts(uint8_t streamId);
    bool FinishPacket(uint64_t start, uint64_t byteCount);
    bool ParseTransportStream();
    // Reads the packets from the reading position on while the test holds for each packet start.
    void ParseTransportPackets(bool head);
    bool ParseTransportPacket();
    // Reads the adaptation field, keeping the program clock references of the packet's PID.
    bool SkipAdaptationField(uint16_t pid);
    // The program association or program map section that starts in the payload ending at packetEnd.
    bool ParseProgramSection(uint64_t packetEnd);
    // The entries of the two tables, up to the byte offset entriesEnd.
    bool ParseProgramAssociation(uint64_t entriesEnd);
    bool ParseProgramMap(uint64_t entriesEnd);
    // Names the stream of a program map entry by its stream type, where no header names it.
    void NoteStreamType(uint64_t streamType);
    // Moves to the first byte 0x47 from the reading position on that two more packet starts repeat.
    bool SyncTransportPacket();
    bool ParseVideoStream();
    // A byte 0x47 at the offset, repeated at the next two packet starts the file reaches.
    bool LooksLikePacketStart(uint64_t offset);

    // Video and audio headers.
    bool ParseSequence();
    bool ParseSequenceHeader();
    bool ParseSequenceExtension();
    bool SkipExtensionsAndUserData();
    bool SkipUserData();
    bool ParseGroupOfPictures();
    bool ParseGopHeader();
    bool ReadTimeCode();
    bool ParsePictureHeader();
    // The MPEG audio frame header at the start of a payload that ends at the byte offset payloadEnd.
    bool ParseMpegAudio(uint64_t payloadEnd);
    // Whether the frame of header, at the position, is followed by a header of the same stream one frame
    // length on; true when the payload ends before that. Moves forward.
    bool NextMpegAudioFrameConfirms(uint32_t header, uint64_t payloadEnd);
    void ApplyMpegAudioHeader(uint32_t header);
    // An ADTS frame header of AAC at the start of a payload that ends at the byte offset payloadEnd.
    bool ParseAdtsHeader(uint64_t payloadEnd);
    bool ParseAc3Header();
    bool ParseDtsHeader();
    bool ParseLpcmHeader();
    // Length of an elementary stream from its bit rate or its group-of-pictures time codes.
    void ComputeElementaryLength();

    std::array<StreamSlot, 256> m_slots{};
    CMultimediaInfo* m_pMedia = nullptr;
    CMusicTagInfo* m_pTags = nullptr;
    const CAmReadContext* m_pContext = nullptr;
    CMorFile m_file;
    uint8_t m_current = 0;
    bool m_haveCurrent = false;
    uint8_t m_bitPosition = 0;
    uint64_t m_lookAhead = 0;
    int32_t m_lookAheadCount = 0;
    uint64_t m_scanned = 0;
    uint8_t m_videoAnnounced = 0;
    uint8_t m_audioAnnounced = 0;
    uint8_t m_videoHeaderFound = 0;
    uint8_t m_audioHeaderFound = 0;
    uint8_t m_tailMode = 0;
    bool m_stopped = false;

    uint64_t m_firstGopSeconds = 0;
    uint8_t m_firstGopSeen = 0;
    uint64_t m_lastGopSeconds = 0;
    uint8_t m_lastGopPictures = 0;
    uint8_t m_lastGopSeen = 0;
    uint16_t m_picturesAfterLastGop = 0;

    // Transport streams: the PIDs of the program map tables and the clock references of the PCR PID.
    std::vector<uint16_t> m_programMapPids;
    uint8_t m_transport = 0;
    uint16_t m_pcrPid = 0;
    uint8_t m_pcrSeen = 0;
    uint64_t m_firstPcr = 0;
    uint64_t m_lastPcr = 0;
};
