#pragma once

#include "model/PropertyRecords.h"
#include "platform/MorFile.h"

#include <QString>

#include <array>
#include <cstdint>

// Reader of the header object of an ASF file (WMA, WMV): the caller opens m_file, sets m_records, calls
// ReadAsfHeader and closes the file.
class CAsfReader {
public:
    // One slot per stream number (7 bits).
    struct StreamSlot {
        int32_t kind = -1; // -1 unknown, 0 audio, 1 video
        uint64_t averageTimePerFrame = 0;
        uint32_t bitRate = 0;        // data bit rate of the extended stream properties
        uint32_t averageBitRate = 0; // of the stream bit rate properties
    };

    CAsfReader() = default;
    CAsfReader(const CAsfReader&) = delete;
    CAsfReader& operator=(const CAsfReader&) = delete;

    // Reads the header objects into the records; false when the file is no ASF file or its header ends
    // early (values stored until then stay).
    bool ReadAsfHeader();

    CMorFile m_file;
    CAmPropertyRecords m_records;

private:
    // One Stream Properties object whose data runs to end.
    bool ReadAsfStream(uint64_t end);
    void ReadAudioFormat(const uint8_t* wave, int stream);
    bool ReadHeaderExtension(uint64_t end);
    bool ReadContentDescription();
    bool ReadExtendedContentDescription(uint64_t end);
    bool ReadStreamBitRates(uint64_t end);
    // A UTF-16LE text of size bytes: at most 4094 read, the rest skipped; false on a short read.
    bool ReadText(uint64_t size, QString& text);
    bool ReadExactly(uint8_t* buffer, uint32_t count);
    // The bit rate (kbit/s) of the first MPEG audio frame header in the audio stream's first payload in
    // the data object at dataObjectStart; 0 when none is found.
    uint32_t FirstMpegAudioRate(uint64_t dataObjectStart);

    std::array<StreamSlot, 128> m_streams{};
    int m_audioStream = -1;
    int m_videoStream = -1;
    uint32_t m_audioBytesPerSecond = 0;
    uint16_t m_audioFormatTag = 0;
    uint32_t m_packetSize = 0; // of every data packet, by the file properties
    uint8_t m_buffer[4096] = {};
};
