/*
 * Reads the header object at the start of an ASF file and fills the media, document, tag and
 * version records. ReadAsfHeader walks the top-level objects in file order and hands each known
 * one to its reader, which leaves the file at or before the object's end; the loop then skips to
 * that end. The stream readers fill one StreamSlot per 7-bit stream number and note the audio and
 * video stream. Frame rate, bit rates and frame count are worked out from those slots only after
 * the walk, so the order of the objects in the header does not change them. MPEG audio with no
 * stated rate takes it from a frame header in the data object that follows the header.
 */
#include "media/AsfReader.h"

#include "media/AsfPayload.h"
#include "media/BitRate.h"
#include "media/CodecNames.h"
#include "media/MpegAudioHeader.h"
#include "media/NumberText.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/VersionInfo.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// GUIDs in file byte order: the first three fields little-endian.
using Guid = uint8_t[16];
constexpr Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kExtendedStreamProperties = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                            0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
constexpr Guid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kExtendedContentDescription = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                              0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr Guid kStreamBitRates = {0xCE, 0x75, 0xF8, 0x7B, 0x8D, 0x46, 0xD1, 0x11,
                                  0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kBinaryMedia = {0xE2, 0x65, 0xFB, 0x3A, 0xEF, 0x47, 0xF2, 0x40,
                               0xAC, 0x2C, 0x70, 0xA9, 0x0D, 0x71, 0xD3, 0x43};
constexpr Guid kWaveFormatEx = {0x81, 0x9F, 0x58, 0x05, 0x56, 0xC3, 0xCE, 0x11,
                                0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A};

// The wave format tags of MPEG audio: layers 1 and 2, and layer 3.
constexpr uint16_t kTagMpeg = 0x0050;
constexpr uint16_t kTagMpegLayer3 = 0x0055;

// Compares the 16 bytes at bytes, which must hold that many, with a GUID in file byte order.
bool Is(const uint8_t* bytes, const Guid& guid) {
    return std::memcmp(bytes, guid, 16) == 0;
}

// End of an object that starts at start, saturated instead of wrapping.
uint64_t ObjectEnd(uint64_t start, uint64_t size) {
    // Example: start 100 and a size of 2^64−50 would wrap to 50; they give 2^64−1, so the
    // "position before end" checks treat the object as running on to the file's end.
    return size > std::numeric_limits<uint64_t>::max() - start ? std::numeric_limits<uint64_t>::max()
                                                               : start + size;
}

// Decodes little-endian UTF-16 units pair by pair and stops at the first zero unit; a trailing odd
// byte is ignored, and a surrogate pair is appended unit by unit.
QString Utf16Text(const uint8_t* bytes, size_t size) {
    QString text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(Le16(bytes + i));
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

} // namespace

// Read reports in got how many bytes it delivered, and only a full count counts as success.
bool CAsfReader::ReadExactly(uint8_t* buffer, uint32_t count) {
    uint32_t got = count;
    m_file.Read(buffer, got);
    return got == count;
}

bool CAsfReader::ReadText(uint64_t size, QString& text) {
    // At most 4094 bytes, so the two zero bytes cleared after the text still fit in the 4096-byte
    // buffer.
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(size, 4094));
    std::memset(m_buffer, 0, take + 2);
    if (!ReadExactly(m_buffer, take))
        return false;
    text = Utf16Text(m_buffer, take);
    // The rest is skipped so that the file ends up at the text's end: a size of 5000 reads 4094
    // bytes and skips 906.
    if (size > take)
        return m_file.SkipTo(static_cast<uint64_t>(m_file.Position()) + (size - take));
    return true;
}

bool CAsfReader::ReadAsfHeader() {
    CMultimediaInfo& media = *m_records.media;
    uint8_t head[30];
    // The header object's first 30 bytes are its GUID, its 64-bit size at 16, its 32-bit object
    // count at 24 and two more bytes; the first child object follows directly.
    if (!ReadExactly(head, sizeof head) || !Is(head, kHeader))
        return false;
    const uint64_t headerSize = Le64(head + 16);
    // Clamped to the file size, so a stated size past the file stops the walk at the file's end.
    const uint64_t headerEnd = std::min<uint64_t>(ObjectEnd(0, headerSize), m_file.Size());
    const uint32_t objects = Le32(head + 24);
    // A stream that is never found keeps -1 and is left out of the rates worked out below.
    m_audioBytesPerSecond = 0;
    m_audioFormatTag = 0;
    m_packetSize = 0;
    m_audioStream = m_videoStream = -1;

    // Objects of at least 24 bytes each, within the header object.
    for (uint32_t i = 0; i < objects && static_cast<uint64_t>(m_file.Position()) + 24 <= headerEnd; ++i) {
        // Each object opens with its GUID and a 64-bit size that counts these 24 bytes; the walk
        // stops after the stated count or when fewer than 24 bytes remain before the header's end.
        uint8_t object[24];
        if (!ReadExactly(object, sizeof object))
            return false;
        const uint64_t size = Le64(object + 16);
        // A size below 24 could not cover the object's own header and would put end behind the
        // position, so the header counts as broken.
        if (size < 24)
            return false;
        // The object began 24 bytes before the current position.
        const uint64_t end = ObjectEnd(static_cast<uint64_t>(m_file.Position()) - 24, size);
        if (Is(object, kFileProperties)) {
            uint8_t data[80];
            // The play duration is at 40 and the preroll at 56; the minimum and maximum packet
            // sizes are at 68 and 72.
            if (!ReadExactly(data, sizeof data))
                return false;
            // Live captures give a play duration of 0: the length stays 0 then, never below.
            const int64_t length = static_cast<int64_t>(Le64(data + 40) / 10000) -
                                   static_cast<int64_t>(std::min<uint64_t>(Le64(data + 56), INT64_MAX / 2));
            // The play duration is in 100-nanosecond units and becomes milliseconds, and the
            // preroll is taken off: 300,000,000 with a preroll of 3000 gives 30000 − 3000 = 27000.
            // The preroll is capped so the subtraction cannot overflow, and the result is held
            // within 0 and the 32-bit maximum.
            media.m_nLength = std::clamp<int64_t>(length, 0, std::numeric_limits<uint32_t>::max());
            // The minimum and the maximum packet size, equal where every packet has one size.
            if (Le32(data + 68) == Le32(data + 72))
                m_packetSize = Le32(data + 68);
        } else if (Is(object, kStreamProperties)) {
            // The stream reader gets the object's end so it can pass over the type-specific and
            // error-correction data it does not read.
            if (!ReadAsfStream(end))
                return false;
        } else if (Is(object, kHeaderExtension)) {
            if (!ReadHeaderExtension(end))
                return false;
        } else if (Is(object, kContentDescription)) {
            if (!ReadContentDescription())
                return false;
        } else if (Is(object, kExtendedContentDescription)) {
            if (!ReadExtendedContentDescription(end))
                return false;
        } else if (Is(object, kStreamBitRates)) {
            if (!ReadStreamBitRates(end))
                return false;
        }
        // Codec list and unknown objects are skipped; no object moves the reader back.
        if (static_cast<uint64_t>(m_file.Position()) < end && !m_file.SkipTo(end))
            return false;
    }

    // averageTimePerFrame is in 100-nanosecond units, so 1e9 divided by it is the frame rate times
    // 100: 333667 gives 2997 for 29.97 frames per second.
    if (m_videoStream >= 0) {
        const StreamSlot& slot = m_streams[static_cast<size_t>(m_videoStream)];
        if (slot.averageTimePerFrame > 0)
            media.m_nFPS = SaturateToInt32(
                static_cast<double>(1000000000.0f / static_cast<float>(slot.averageTimePerFrame)));
        // Only the stream's own data bit rate: the file's maximum bit rate is a peak of all its streams,
        // far from what the video takes.
        media.m_nVideoRate = KbitPerSecond(slot.bitRate);
    }
    // Example: a data bit rate of 0 and an average of 128000 give 128; with both 0, a wave format
    // of 16000 bytes per second gives 128000 bits, again 128.
    if (m_audioStream >= 0) {
        const StreamSlot& slot = m_streams[static_cast<size_t>(m_audioStream)];
        // The data bit rate of the stream, else its average bit rate, else that of its wave format.
        uint64_t bits = slot.bitRate != 0 ? slot.bitRate : slot.averageBitRate;
        if (bits == 0)
            bits = static_cast<uint64_t>(m_audioBytesPerSecond) * 8;
        // The data object starts straight after the header object, so the MPEG fallback below is
        // given headerSize as its offset; it replaces this rate only when all three sources gave
        // 0.
        media.m_nAudioRate = KbitPerSecond(static_cast<double>(bits));
        // MPEG audio stating no rate here states it in its frame headers.
        if (bits == 0 && (m_audioFormatTag == kTagMpeg || m_audioFormatTag == kTagMpegLayer3))
            media.m_nAudioRate = static_cast<int32_t>(FirstMpegAudioRate(headerSize));
    }
    // The length is in milliseconds and m_nFPS is frames per second times 100, so length × fps /
    // 100000 is the frame count, with +50000 rounding it to the nearest: 10000 ms at 2997 gives
    // (29970000 + 50000) / 100000 = 300.
    if (media.m_nLength != 0 && media.m_nFPS != 0)
        media.m_nFrames = SaturateToInt32((static_cast<uint64_t>(media.m_nLength) *
                                               static_cast<uint64_t>(static_cast<uint32_t>(media.m_nFPS)) +
                                           50000) /
                                          100000);
    return true;
}

uint32_t CAsfReader::FirstMpegAudioRate(uint64_t dataObjectStart) {
    // A frame header within the payload's first bytes.
    constexpr size_t kBytesSearched = 4096;
    std::vector<uint8_t> payload;
    // Without an audio stream, or with the data object's offset at or past the file's end, nothing
    // is searched and the rate is 0.
    if (m_audioStream < 0 || dataObjectStart >= static_cast<uint64_t>(m_file.Size()) ||
        !ReadFirstAsfPayload(m_file, dataObjectStart, m_packetSize, m_audioStream, kBytesSearched, payload))
        return 0;
    // Every byte offset is tried, so a frame header that does not open the payload is still found;
    // the first offset the decoder accepts gives the rate from its version, layer and bit-rate
    // index.
    for (size_t i = 0; i + 4 <= payload.size(); ++i) {
        CMpegAudioHeader header;
        if (DecodeMpegAudioHeader(payload.data() + i, header) != 0)
            return MpegAudioBitRate(header.versionClass, header.layer, header.bitRateIndex);
    }
    return 0;
}

// Reads the 18-byte wave format at wave: the tag at 0, channels at 2, sample rate at 4, bytes per
// second at 8 and bits per sample at 14. Each call replaces the values of the audio stream before
// it, so the last audio stream in the header is the one reported.
void CAsfReader::ReadAudioFormat(const uint8_t* wave, int stream) {
    CMultimediaInfo& media = *m_records.media;
    m_streams[static_cast<size_t>(stream)].kind = 0;
    m_audioStream = stream;
    m_audioBytesPerSecond = Le32(wave + 8);
    m_audioFormatTag = Le16(wave);
    media.m_strAudioFormat = GetTwoCCName(Le16(wave));
    // The sample rate is stored as a tenth: 44100 gives 4410.
    media.m_nFrequency = static_cast<int32_t>(Le32(wave + 4) / 10);
    // Only the low byte of each of these 16-bit fields is kept.
    media.m_nBPC = static_cast<uint8_t>(Le16(wave + 14) & 0xFF);
    media.m_nChannels = static_cast<uint8_t>(Le16(wave + 2) & 0xFF);
}

bool CAsfReader::ReadAsfStream(uint64_t end) {
    CMultimediaInfo& media = *m_records.media;
    uint8_t fixed[54];
    if (!ReadExactly(fixed, sizeof fixed))
        return false;
    // The fixed part is the stream type GUID, the error correction type GUID, a time offset, two
    // data lengths, the flags word at 48 and reserved bytes. The stream number is the flags' low 7
    // bits, so it always indexes one of the 128 slots.
    const int stream = Le16(fixed + 48) & 0x7F;
    if (Is(fixed, kAudioMedia)) {
        uint8_t wave[18];
        if (!ReadExactly(wave, sizeof wave))
            return false;
        ReadAudioFormat(wave, stream);
    } else if (Is(fixed, kVideoMedia)) {
        // Width (0) and height (4) are followed by a flags byte and a 2-byte size, then the bitmap
        // info header at 11, whose bit count lands at 25 and compression code at 27. As with
        // audio, the last video stream wins.
        uint8_t video[51];
        if (!ReadExactly(video, sizeof video))
            return false;
        m_streams[static_cast<size_t>(stream)].kind = 1;
        m_videoStream = stream;
        media.m_nWidth = static_cast<int32_t>(Le32(video));
        media.m_nHeight = static_cast<int32_t>(Le32(video + 4));
        media.m_nBPP = static_cast<uint8_t>(Le16(video + 25) & 0xFF);
        media.m_strVideoFormat = GetFourCCName(Le32(video + 27));
    } else if (Is(fixed, kBinaryMedia)) {
        uint8_t binary[64];
        if (!ReadExactly(binary, sizeof binary))
            return false;
        // A binary stream is read as audio only when its format type GUID at 44 names the wave
        // format and its format data size at 60 covers the 18 bytes read.
        if (Is(binary + 44, kWaveFormatEx) && Le32(binary + 60) > 17) {
            uint8_t wave[18];
            if (!ReadExactly(wave, sizeof wave))
                return false;
            ReadAudioFormat(wave, stream);
        }
    }
    // What was not read, such as the error-correction data, is skipped; a reader already at or
    // past end stays where it is.
    return static_cast<uint64_t>(m_file.Position()) >= end || m_file.SkipTo(end);
}

bool CAsfReader::ReadHeaderExtension(uint64_t end) {
    uint8_t head[22];
    if (!ReadExactly(head, sizeof head))
        return false;
    // The extension's data follows a reserved GUID, a reserved word and a 32-bit data size at 18;
    // its end is also clamped to the end of the object that holds it.
    const uint64_t extensionEnd =
        std::min(ObjectEnd(static_cast<uint64_t>(m_file.Position()), Le32(head + 18)), end);
    while (static_cast<uint64_t>(m_file.Position()) + 24 <= extensionEnd) {
        uint8_t object[24];
        if (!ReadExactly(object, sizeof object))
            return false;
        const uint64_t size = Le64(object + 16);
        // An inner size below 24 ends the walk of the extension but not the header read; the
        // caller then skips to the extension object's end.
        if (size < 24)
            break;
        const uint64_t objectEnd = ObjectEnd(static_cast<uint64_t>(m_file.Position()) - 24, size);
        if (Is(object, kExtendedStreamProperties)) {
            uint8_t data[64];
            if (!ReadExactly(data, sizeof data))
                return false;
            // The stream's data bit rate; the alternate one is a peak the stream may reach.
            const uint32_t bitRate = Le32(data + 16);
            // The stream number is at 48, masked to 7 bits, the average time per frame at 52, and
            // the counts of stream names and of payload extension systems at 60 and 62.
            const int stream = Le16(data + 48) & 0x7F;
            const uint64_t timePerFrame = Le64(data + 52);
            const uint16_t names = Le16(data + 60);
            const uint16_t systems = Le16(data + 62);
            // Each stream name is a language index and a 2-byte length followed by that many
            // bytes, so only the length is needed to pass over it.
            for (uint16_t n = 0; n < names && static_cast<uint64_t>(m_file.Position()) < objectEnd; ++n) {
                uint8_t name[4];
                if (!ReadExactly(name, sizeof name) ||
                    !m_file.SkipTo(static_cast<uint64_t>(m_file.Position()) + Le16(name + 2)))
                    return false;
            }
            // Each payload extension system is a GUID, a 2-byte data size and a 4-byte info length
            // at 18, followed by that info.
            for (uint16_t n = 0; n < systems && static_cast<uint64_t>(m_file.Position()) < objectEnd; ++n) {
                uint8_t system[22];
                if (!ReadExactly(system, sizeof system) ||
                    !m_file.SkipTo(static_cast<uint64_t>(m_file.Position()) + Le32(system + 18)))
                    return false;
            }
            // A Stream Properties object may follow inside.
            if (static_cast<uint64_t>(m_file.Position()) + 24 <= objectEnd) {
                uint8_t inner[24];
                if (!ReadExactly(inner, sizeof inner))
                    return false;
                const uint64_t innerSize = Le64(inner + 16);
                // Gives up the rest of the extension without storing this stream's values.
                if (innerSize < 24)
                    return m_file.SkipTo(extensionEnd);
                if (Is(inner, kStreamProperties) &&
                    !ReadAsfStream(ObjectEnd(static_cast<uint64_t>(m_file.Position()) - 24, innerSize)))
                    return false;
            }
            // Stored after any inner Stream Properties has been read, so the slot gets these
            // values whether or not one was present.
            m_streams[static_cast<size_t>(stream)].averageTimePerFrame = timePerFrame;
            m_streams[static_cast<size_t>(stream)].bitRate = bitRate;
        }
        if (static_cast<uint64_t>(m_file.Position()) < objectEnd && !m_file.SkipTo(objectEnd))
            return false;
    }
    return true;
}

bool CAsfReader::ReadStreamBitRates(uint64_t end) {
    uint8_t countBytes[2];
    if (!ReadExactly(countBytes, sizeof countBytes))
        return false;
    const uint16_t count = Le16(countBytes);
    // Each record is 2 flag bytes, whose low 7 bits give the stream, and a 4-byte average bit
    // rate; a record that would run past end is not read.
    for (uint16_t i = 0; i < count && static_cast<uint64_t>(m_file.Position()) + 6 <= end; ++i) {
        uint8_t record[6];
        if (!ReadExactly(record, sizeof record))
            return false;
        m_streams[Le16(record) & 0x7F].averageBitRate = Le32(record + 2);
    }
    return true;
}

bool CAsfReader::ReadContentDescription() {
    uint8_t lengths[10];
    if (!ReadExactly(lengths, sizeof lengths))
        return false;
    QString texts[5];
    for (int i = 0; i < 5; ++i) {
        if (!ReadText(Le16(lengths + 2 * i), texts[i]))
            return false;
    }
    m_records.document->m_strTitle = texts[0];
    m_records.tags->m_strArtist = texts[1];
    m_records.version->m_strCopyright = texts[2];
    m_records.document->m_strComments = texts[3];
    return true;
}

bool CAsfReader::ReadExtendedContentDescription(uint64_t end) {
    uint8_t countBytes[2];
    if (!ReadExactly(countBytes, sizeof countBytes))
        return false;
    const uint16_t count = Le16(countBytes);
    // Each descriptor is a 2-byte name length, the name, a 2-byte value type, a 2-byte value
    // length and then the value; values of any type other than text or number are skipped.
    for (uint16_t i = 0; i < count && static_cast<uint64_t>(m_file.Position()) < end; ++i) {
        uint8_t length[2];
        QString name;
        if (!ReadExactly(length, sizeof length) || !ReadText(Le16(length), name))
            return false;
        uint8_t typeAndLength[4];
        if (!ReadExactly(typeAndLength, sizeof typeAndLength))
            return false;
        const uint16_t type = Le16(typeAndLength);
        const uint16_t valueLength = Le16(typeAndLength + 2);
        QString text;
        uint64_t number = 0;
        if (type == 0) {
            if (!ReadText(valueLength, text))
                return false;
        } else if (type >= 2 && type <= 5) {
            // Numbers are read by the length the descriptor gives, little-endian.
            uint8_t value[8] = {};
            // At most 8 bytes are read and the rest skipped; type 4 takes 8 bytes, type 5 takes 2
            // and types 2 and 3 take 4. Example: type 5 with length 2 and bytes 07 00 gives 7, and
            // a type 3 that holds only 2 bytes gives just those 2.
            const uint32_t take = std::min<uint32_t>(valueLength, 8);
            if (!ReadExactly(value, take) ||
                !m_file.SkipTo(static_cast<uint64_t>(m_file.Position()) + valueLength - take))
                return false;
            const uint32_t width = type == 4 ? 8 : type == 5 ? 2 : 4;
            for (uint32_t b = 0; b < std::min(width, take); ++b)
                number |= static_cast<uint64_t>(value[b]) << (8 * b);
        } else if (!m_file.SkipTo(static_cast<uint64_t>(m_file.Position()) + valueLength)) {
            return false;
        }
        // Names must match exactly. A numeric track number becomes its decimal text, and a skipped
        // value leaves number at 0, giving "0". A non-text value writes an empty text into the
        // album, year, genre and subtitle fields.
        if (name == u"WM/TrackNumber")
            m_records.tags->m_strTrack = !text.isEmpty() ? text : QString::number(number);
        else if (name == u"WM/AlbumTitle")
            m_records.tags->m_strAlbum = text;
        else if (name == u"WM/Year")
            m_records.tags->m_strYear = text;
        else if (name == u"WM/Genre")
            m_records.tags->m_strGenre = text;
        else if (name == u"WM/SubTitle")
            m_records.document->m_strSubject = text;
    }
    return true;
}
