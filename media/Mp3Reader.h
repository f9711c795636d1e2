#pragma once

#include "media/Id3Tag.h"
#include "model/PropertyRecords.h"
#include "platform/MorFile.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class CAmReadContext;

// One MPEG audio frame header.
struct Mp3FrameHeader {
    int32_t channels = 0; // 2, or 1 in single-channel mode
    int32_t lsf = 0;      // 1 for MPEG-2 and MPEG-2.5
    int32_t mpeg25 = 0;
    int32_t layer = 0;
    int32_t samplingIndex = 0; // 0-8: MPEG-1, MPEG-2, MPEG-2.5 rates
    int32_t samplingRate = 0;  // Hz
    int32_t bitRateIndex = 0;
    int32_t padding = 0;
    int32_t channelMode = 0;
    int32_t emphasis = 0;
    int32_t frameSize = 0; // bytes; 0 in the free format
};

// The header in the first frame that counts the frames: Xing (variable rate), Info (Xing's constant-rate
// form) or VBRI (Fraunhofer's).
struct Mp3CountHeader {
    enum Kind { kNone, kXing, kInfo, kVbri };
    Kind kind = kNone;
    uint32_t frames = 0;
    uint32_t vbriBytes = 0; // VBRI: bytes of the stream it counts, its own frame included
    uint32_t frameSize = 0; // bytes of the frame that holds the header, which is no audio

    bool VariableRate() const { return kind == kXing || kind == kVbri; }
};

// The values of the tags of a file: ID3v1, and ID3v2 at its start and at its end (the first preferred).
struct Id3Tags {
    Id3Values v1;
    Id3Values v2;
};

// Reader of MP3 files: the first frame confirmed by the next one, a Xing, Info or VBRI header in the frame
// that directly follows the leading tags and their padding, else a sample of frames, for the length and bit
// rate, and the ID3v1 and ID3v2 tags; the tags at the end (ID3v1, APEv2 and ID3v2 with a footer, in any
// order), and a last frame cut short or bytes that are no frame before them, are not counted as audio.
class CMp3Reader {
public:
    CMp3Reader() = default;
    ~CMp3Reader();
    CMp3Reader(const CMp3Reader&) = delete;
    CMp3Reader& operator=(const CMp3Reader&) = delete;

    // 1 when a frame was found and the values below are set; 0 when the file cannot be opened or holds no
    // two consecutive matching frame headers within kFrameSearchReach past its ID3v2 tags. The context,
    // when given, is polled to stop long searches.
    int Parse(const QString& path, const CAmReadContext* context = nullptr);
    // 1 for the four bytes of a valid frame header, decoded into header with its frame size.
    static int ParseFrameHeader(const uint8_t bytes[4], Mp3FrameHeader& header);
    // How far past its start a frame search looks for the first frame before it gives up.
    static constexpr uint64_t kFrameSearchReach = 4 << 20;

    // Results of Parse.
    int32_t m_nChannels = 0;
    int32_t m_nFrequency = 0; // Hz
    int32_t m_nLayer = 0;
    int32_t m_nVersion = 0; // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    int32_t m_nSamplesPerFrame = 0;
    QString m_strVersion;
    QString m_strLayer;
    QString m_strChannelMode;
    QString m_strEmphasis;
    uint64_t m_nBitRate = 0; // kbit/s
    int32_t m_nVBR = 0;
    uint64_t m_nLength = 0; // ms
    int32_t m_nXingFound = 0;
    uint64_t m_nFrames = 0;
    uint64_t m_nAverageFrameSize = 0;
    uint64_t m_nAudioStart = 0;
    uint64_t m_nAudioSize = 0; // from the first frame to the end of the last whole one before the end tags
    Id3Tags m_tags;
    int32_t m_nTagsPresent = 0; // bit 0 ID3v1, bit 1 ID3v2

private:
    // Positioned read of up to count bytes; the number delivered.
    uint32_t ReadAt(uint64_t offset, uint8_t* destination, uint32_t count);
    // The four bytes at offset, read without moving the file's window.
    bool PeekAt(uint64_t offset, uint8_t bytes[4]);
    // The offset of the first frame at or after start that the next frame confirms, in found; 0 when none.
    int FindFrame(uint64_t start, uint64_t& found);
    // Reads a Xing or Info header, or a VBRI header, in the first frame; 1 when one was found.
    int ReadXingHeader();
    // The frame count of a Xing or Info header whose flags lie at at, when its flags announce one within the
    // count bytes read.
    void ReadXingFrames(const uint8_t* buffer, uint32_t count, uint32_t at);
    // Whether the bytes from from up to to are all zero (none at all included).
    bool OnlyZeros(uint64_t from, uint64_t to);
    // Reads the tags at the end of the file and returns where the audio ends.
    uint64_t ReadEndTags();
    // Where the last whole frame before end ends, followed from a frame found in the last bytes before end:
    // a frame cut short, or bytes that are no frame, after it are no audio. end when no frame is found there.
    uint64_t WholeFramesEnd(uint64_t end);
    int ReadId3v2();
    bool StopRequested();

    CMorFile m_file;
    const CAmReadContext* m_pContext = nullptr;
    uint64_t m_scanned = 0;
    bool m_stopped = false;
    int32_t m_rememberedChannels = -1;
    int32_t m_rememberedLayer = -1;
    int32_t m_rememberedSamplingIndex = -1;
    Mp3FrameHeader m_header;
    Mp3CountHeader m_xing;
    std::vector<uint8_t> m_buffer;
};

// Reads an MP3 file into the records; false when no frame was found (the records are then untouched).
bool ReadMp3Properties(const QString& path, const CAmPropertyRecords& records,
                       const CAmReadContext* context = nullptr);
