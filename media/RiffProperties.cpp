/*
 * Reads a RIFF file's header and, by its form type, walks a WAVE file's chunks, parses an AVI
 * file's headers and index, or hands a CDXA file to the MPEG program stream reader by its path.
 * ReadRiffProperties builds a CRiffProperties over the records and calls ReadProperties, which
 * opens the file, runs ParseRiff and closes it. The parsers write into the media, tag, document
 * and version records through the member pointers, many fields only while still zero or empty.
 * Every chunk id and size is read little-endian through ReadLE32, and each chunk loop polls the
 * read context's stop request before each chunk.
 */
#include "media/RiffProperties.h"

#include "media/AnsiText.h"
#include "media/AviIndex.h"
#include "media/BitRate.h"
#include "media/CodecNames.h"
#include "media/Id3Tag.h"
#include "media/MpegAudioFrames.h"
#include "media/MpegReader.h"
#include "media/NumberText.h"
#include "model/DocumentProperties.h"
#include "model/Globals.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/Utilities.h"
#include "model/VersionInfo.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kRiff = FourCC("RIFF");
constexpr uint32_t kRf64 = FourCC("RF64");
// The size field of a chunk whose size an RF64 file gives in its ds64 chunk.
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;
constexpr uint32_t kList = FourCC("LIST");
// Identifier of the text that Globals().Text gives as the format of a video stream with no
// compression code.
constexpr uint32_t kTextUncompressed = 5016;
// The wave format tags of MPEG audio: layers 1 and 2, and layer 3.
constexpr uint16_t kTagMpeg = 0x0050;
constexpr uint16_t kTagMpegLayer3 = 0x0055;
// WAVE_FORMAT_EXTENSIBLE: the format's subformat GUID starts with its tag.
constexpr uint16_t kTagExtensible = 0xFFFE;

// RIFF chunks start at even offsets, so a chunk of odd size carries one pad byte: 7 gives 8, and 8
// stays 8.
uint64_t Padded(uint64_t size) {
    return size + (size & 1);
}

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The year of a date that starts with one ("2005-08-08", "2005"); any other text as written.
QString YearOfDate(const QString& text) {
    const QString year = text.left(4);
    // "20051" keeps its whole text because a fifth digit follows, and "05-08" is too short to
    // start with four digits.
    if (year.size() < 4 || !std::all_of(year.begin(), year.end(), IsAsciiDigit) ||
        (text.size() > 4 && IsAsciiDigit(text[4])))
        return text;
    return year;
}

} // namespace

void ReadRiffProperties(const QString& path, const CAmPropertyRecords& records,
                        const CAmReadContext& context) {
    CRiffProperties reader(records, context);
    reader.ReadProperties(path);
}

bool CRiffProperties::ReadProperties(const QString& path) {
    // Stored before the file is opened because a CDXA file is read again by its path.
    m_path = path;
    if (!m_file.Open(path)) {
        m_file.Close();
        return false;
    }
    const bool result = ParseRiff();
    m_file.Close();
    return result;
}

bool CRiffProperties::ReadLE32(uint32_t& value) {
    uint16_t low = 0;
    uint16_t high = 0;
    if (!m_file.ReadWordLE(low) || !m_file.ReadWordLE(high))
        return false;
    // The first word read is the low half of the value.
    value = static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16);
    return true;
}

bool CRiffProperties::ExpectId(uint32_t id) {
    uint32_t value = 0;
    // The four bytes are consumed even when they do not match.
    return ReadLE32(value) && value == id;
}

bool CRiffProperties::ParseRiff() {
    uint32_t id = 0;
    uint32_t riffSize = 0;
    uint32_t form = 0;
    // The 12-byte header: id, size and form type; the size is used only by the AVI parser.
    if (!ReadLE32(id) || (id != kRiff && id != kRf64) || !ReadLE32(riffSize) || !ReadLE32(form))
        return false;
    // An RF64 file is a WAVE file whose sizes beyond 32 bits are in its ds64 chunk.
    if (form == FourCC("WAVE"))
        return ParseWave();
    // An RF64 file whose form is not WAVE is not read.
    if (id == kRf64)
        return false;
    if (form == FourCC("AVI "))
        return ParseAvi(riffSize);
    // A video CD file holds an MPEG program stream in its sectors.
    if (form == FourCC("CDXA")) {
        // The reader gets only the path and the records, and the parse counts as done whatever it
        // finds.
        CMpegReader reader;
        reader.Read(m_path, m_pMedia, m_pTags, *m_pContext);
        return true;
    }
    return false;
}

uint32_t CRiffProperties::ConstantMpegAudioRate(uint64_t moviEnd, uint32_t stream) {
    // The chunks of the movie data, as far as the audio chunks compared; a 'rec ' list is entered.
    constexpr int kChunksRead = 64;
    constexpr int kAudioChunksCompared = 16;
    // "01wb": the stream's number in two digits, then "wb".
    const uint32_t audioChunk = (static_cast<uint32_t>('0' + stream / 10 % 10)) |
                                (static_cast<uint32_t>('0' + stream % 10) << 8) | (uint32_t{'w'} << 16) |
                                (uint32_t{'b'} << 24);
    uint64_t position = static_cast<uint64_t>(m_file.Position());
    CMpegAudioHeader first;
    int compared = 0;
    // The walk stops after 64 chunks, after 16 audio chunks of the stream, or when no full 8-byte
    // chunk header fits before moviEnd.
    for (int i = 0; i < kChunksRead && compared < kAudioChunksCompared && position + 8 <= moviEnd; ++i) {
        uint8_t chunk[8];
        if (!m_file.Seek(static_cast<int64_t>(position), CMorFile::kBegin) || !ReadBytes(chunk, sizeof chunk))
            return 0;
        const uint32_t size = Le32(chunk + 4);
        // A LIST header is its id, size and type: stepping 12 bytes enters the list, so its
        // subchunks are walked as well.
        if (Le32(chunk) == kList) {
            position += 12;
            continue;
        }
        if (Le32(chunk) == audioChunk) {
            CMpegAudioHeader header;
            uint32_t withinChunk = 0;
            const uint64_t data = position + 8;
            // The frames are read only up to the chunk's end or moviEnd, whichever comes first; a
            // chunk with no frames makes the whole result 0.
            if (!ReadMpegAudioFrames(m_file, data, std::min(data + size, moviEnd), header, withinChunk))
                return 0;
            // Only the bit-rate index is compared, so all chunks share the first header's version
            // class and layer for the rate below.
            if (compared == 0)
                first = header;
            else if (header.bitRateIndex != first.bitRateIndex)
                return 0;
            ++compared;
        }
        position += 8 + Padded(size);
    }
    // Every audio chunk of a short movie, or the first ones of a longer one.
    if (compared == 0 || (compared < kAudioChunksCompared && position + 8 <= moviEnd))
        return 0;
    return MpegAudioBitRate(first.versionClass, first.layer, first.bitRateIndex);
}

void CRiffProperties::SetAudioName(uint16_t tag) {
    if (m_pMedia->m_strAudioFormat.isEmpty())
        m_pMedia->m_strAudioFormat = GetTwoCCName(tag);
}

// When the subformat's tag has no name, the name of the extensible tag itself is used; an empty
// name leaves the field for the second call.
void CRiffProperties::SetExtensibleName(uint16_t subformatTag) {
    SetAudioName(subformatTag);
    SetAudioName(kTagExtensible);
}

// The loop runs from the position after the RIFF header to the file's size; a ds64 chunk must come
// before the data chunk for its 64-bit size to count.
bool CRiffProperties::ParseWave() {
    uint32_t averageBytes = 0;
    uint16_t formatTag = 0;
    uint64_t ds64DataSize = 0;
    bool ds64 = false;
    const uint64_t size = static_cast<uint64_t>(m_file.Size());
    while (static_cast<uint64_t>(m_file.Position()) < size) {
        if (m_pContext->IsStopRequested())
            return false;
        uint32_t id = 0;
        uint32_t chunkSize = 0;
        if (!ReadLE32(id) || !ReadLE32(chunkSize))
            return false;
        // Only a data chunk whose 32-bit size is all ones takes its size from ds64; any other
        // chunk keeps its own 32-bit size.
        const bool sizeInDs64 = ds64 && id == FourCC("data") && chunkSize == kSizeInDs64;
        const uint64_t padded = Padded(sizeInDs64 ? ds64DataSize : chunkSize);
        const uint64_t dataStart = static_cast<uint64_t>(m_file.Position());
        const uint64_t end = dataStart + padded;
        if (id == FourCC("ds64")) {
            // The RIFF size, the data size and the sample count, 64 bits each.
            uint8_t sizes[24];
            if (!ReadBytes(sizes, sizeof sizes))
                return false;
            ds64 = true;
            // The data size is the second 64-bit field, at offset 8.
            ds64DataSize = Le64(sizes + 8);
            // The skip never goes backwards, even when the chunk claims fewer than the 24 bytes
            // read.
            if (!m_file.SkipTo(std::max<uint64_t>(end, static_cast<uint64_t>(m_file.Position()))))
                return false;
        } else if (id == FourCC("id3 ") || id == FourCC("ID3 ")) {
            // An ID3v2 tag: its values fill the fields the INFO list leaves empty.
            Id3Values values;
            // The tag is read from the chunk's data start; afterwards the file seeks to the
            // chunk's end, held within the file's size.
            CId3v2Reader(m_file).Read(dataStart, values);
            FillEmptyFields(values, CAmPropertyRecords{m_pMedia, m_pTags, m_pDocument, m_pVersion});
            if (!m_file.SeekNear(static_cast<int64_t>(std::min(end, size))))
                return false;
        } else if (id == FourCC("fmt ")) {
            // The format structure: tag, channels, sample rate, average bytes per second, block
            // alignment and bits per sample.
            uint8_t format[16];
            if (!ReadBytes(format, sizeof format))
                return false;
            const uint16_t tag = Le16(format);
            formatTag = tag;
            // An extensible format's name waits for its subformat's tag, read further on.
            if (m_pMedia->m_strAudioFormat.isEmpty() && tag != kTagExtensible)
                m_pMedia->m_strAudioFormat = GetTwoCCName(tag);
            if (m_pMedia->m_nChannels == 0)
                m_pMedia->m_nChannels = static_cast<uint8_t>(Le16(format + 2) & 0xFF);
            if (m_pMedia->m_nFrequency == 0)
                m_pMedia->m_nFrequency = static_cast<int32_t>(Le32(format + 4) / 10);
            if (m_pMedia->m_nBPC == 0)
                m_pMedia->m_nBPC = static_cast<uint8_t>(Le16(format + 14) & 0xFF);
            averageBytes = Le32(format + 8);
            m_pMedia->m_nAudioRate = KbitPerSecond(static_cast<double>(averageBytes) * 8);
            // The extension of WAVE_FORMAT_EXTENSIBLE, which codec data may follow (AAC, FLAC).
            if (padded >= 40) {
                uint8_t extension[24];
                uint32_t got = sizeof extension;
                m_file.Read(extension, got);
                if (got < 9)
                    return false;
                if (tag == kTagExtensible)
                    SetExtensibleName(Le16(extension + 8));
            } else if (padded < 16) {
                // The rest of a chunk shorter than its format structure runs to the end of the file.
                m_file.SkipTo(size);
                continue;
            }
            if (!m_file.SkipTo(std::max<uint64_t>(end, static_cast<uint64_t>(m_file.Position()))))
                return false;
        } else if (id == kList) {
            uint32_t type = 0;
            // When the type cannot be read, the loop goes on from the current position.
            if (!ReadLE32(type))
                continue;
            if (type == FourCC("INFO") && padded >= 4)
                ReadInfo(end);
            // ReadInfo can stop before the list's end; the rest is skipped, but never backwards.
            if (static_cast<uint64_t>(m_file.Position()) <= end)
                m_file.SkipTo(end);
        } else if (id == FourCC("data")) {
            // MPEG audio whose format states no average rate: the frame headers state it where it is
            // constant.
            CMpegAudioHeader header;
            uint32_t constantRate = 0;
            // Used only when the fmt chunk gave no average rate and its tag is MPEG audio.
            if (averageBytes == 0 && (formatTag == kTagMpeg || formatTag == kTagMpegLayer3) &&
                ReadMpegAudioFrames(m_file, dataStart, end, header, constantRate) && constantRate != 0)
                m_pMedia->m_nAudioRate = static_cast<int32_t>(constantRate);
            // The data's padded bytes over the average rate: 1764000 bytes at 176400 bytes/s give
            // (1764000000 + 88200) / 176400 = 10000 ms. A data chunk before the fmt chunk gives no
            // length, since the average is still 0.
            if (m_pMedia->m_nLength == 0 && averageBytes != 0)
                m_pMedia->m_nLength = static_cast<int64_t>((padded * 1000 + averageBytes / 2) / averageBytes);
            m_file.SkipTo(end);
        } else if (!m_file.SkipTo(end)) {
            return false;
        }
    }
    return true;
}

bool CRiffProperties::ReadText(uint64_t paddedSize, QString& target) {
    // The skip keeps the file at the chunk's end, so the caller's walk can go on.
    if (paddedSize >= 1024) {
        m_file.SkipTo(static_cast<uint64_t>(m_file.Position()) + paddedSize);
        return false;
    }
    char buffer[1024];
    // The size read includes a pad byte, which the trimming removes when it is blank.
    if (!ReadBytes(buffer, static_cast<uint32_t>(paddedSize)))
        return false;
    target = DecodeAnsiText(buffer, static_cast<size_t>(paddedSize)).trimmed();
    return true;
}

bool CRiffProperties::ReadInfo(uint64_t end) {
    // The walk stops at the list's end or at the file's end, whichever comes first.
    while (static_cast<uint64_t>(m_file.Position()) < end && m_file.Position() < m_file.Size()) {
        uint32_t id = 0;
        uint32_t chunkSize = 0;
        if (!ReadLE32(id) || !ReadLE32(chunkSize))
            return false;
        const uint64_t padded = Padded(chunkSize);
        QString* target = nullptr;
        // Several ids map to one field; a later chunk of the same field replaces the text of an
        // earlier one.
        switch (id) {
        case FourCC("IART"):
            target = &m_pTags->m_strArtist;
            break;
        case FourCC("IPRD"):
            target = &m_pTags->m_strAlbum;
            break;
        case FourCC("ITRK"):
        case FourCC("TRCK"):
            target = &m_pTags->m_strTrack;
            break;
        case FourCC("YEAR"):
            target = &m_pTags->m_strYear;
            break;
        case FourCC("GENR"):
        case FourCC("IGNR"):
            target = &m_pTags->m_strGenre;
            break;
        case FourCC("INAM"):
        case FourCC("TITL"):
            target = &m_pDocument->m_strTitle;
            break;
        case FourCC("ISBJ"):
            target = &m_pDocument->m_strSubject;
            break;
        case FourCC("IENG"):
            target = &m_pDocument->m_strAuthor;
            break;
        case FourCC("IKEY"):
            target = &m_pDocument->m_strKeywords;
            break;
        case FourCC("COMM"):
        case FourCC("ICMT"):
        case FourCC("CMNT"):
            target = &m_pDocument->m_strComments;
            break;
        case FourCC("ITCH"):
            target = &m_pDocument->m_strLastAuthor;
            break;
        case FourCC("ISRC"):
            target = &m_pDocument->m_strCompany;
            break;
        case FourCC("ISFT"):
            target = &m_pDocument->m_strAppName;
            break;
        case FourCC("ICOP"):
            target = &m_pVersion->m_strCopyright;
            break;
        default:
            break;
        }
        if (target) {
            // The result is not checked: the chunk is either read whole or skipped, and the walk
            // continues from there.
            ReadText(padded, *target);
            continue;
        }
        if (id == FourCC("ICRD") || id == FourCC("IDPI")) {
            QString text;
            const bool read = ReadText(padded, text);
            if (id == FourCC("ICRD") && read) {
                // An empty date clears the creation time to 0 instead of parsing.
                m_pDocument->m_ftCreated = text.isEmpty() ? 0 : ParseIsoDateTime(text);
                // The recording date gives the year, unless a YEAR chunk gives one.
                if (m_pTags->m_strYear.isEmpty())
                    m_pTags->m_strYear = YearOfDate(text);
            } else if (id == FourCC("IDPI") && read)
                m_pMedia->m_nHorzResolution = m_pMedia->m_nVertResolution = IntegerAtStart(text);
            continue;
        }
        // Chunks of no known id are skipped by their padded size.
        if (!m_file.SkipTo(static_cast<uint64_t>(m_file.Position()) + padded))
            return false;
    }
    return true;
}

bool CRiffProperties::ParseAvi(uint32_t riffSize) {
    CMultimediaInfo& media = *m_pMedia;
    uint32_t hdrlSize = 0;
    // The hdrl list must come right after the RIFF header; its size counts from its type.
    if (!ExpectId(kList) || !ReadLE32(hdrlSize))
        return false;
    const uint64_t hdrlStart = static_cast<uint64_t>(m_file.Position());
    const uint64_t hdrlEnd = hdrlStart + hdrlSize;
    if (hdrlSize < 4 || !ExpectId(FourCC("hdrl")))
        return false;

    // The avih chunk with its 8-byte header, read without checking its id: total frames are at 24,
    // the stream count at 32, width and height at 40 and 44.
    uint8_t main[64];
    if (!ReadBytes(main, sizeof main))
        return false;
    media.m_nWidth = static_cast<int32_t>(Le32(main + 40));
    media.m_nHeight = static_cast<int32_t>(Le32(main + 44));
    media.m_nFrames = static_cast<int32_t>(Le32(main + 24));
    // Reset so that the streams' lengths below alone decide it.
    media.m_nLength = 0;
    // The video streams' lengths add up; the file lasts as long as that or its longest audio stream.
    int64_t videoLength = 0;
    int64_t longestAudio = 0;
    // The first video stream, whose bit rate is the video's.
    AviStreamSet firstVideo;
    uint64_t firstVideoFrames = 0;
    int64_t firstVideoLength = 0;
    uint64_t videoFrames = 0;
    uint32_t lastAudioAverage = 0;
    // The last audio stream when it is MPEG audio of no stated average rate: its chunks' frames state it.
    int64_t mpegAudioStream = -1;
    const uint32_t streams = Le32(main + 32);

    // The stream lists lie inside hdrl: the loop ends there whatever count the main header gives.
    for (uint32_t s = 0; s < streams && static_cast<uint64_t>(m_file.Position()) < hdrlEnd; ++s) {
        if (m_pContext->IsStopRequested())
            return false;
        uint32_t strlSize = 0;
        if (!ExpectId(kList) || !ReadLE32(strlSize))
            return false;
        const uint64_t strlEnd = static_cast<uint64_t>(m_file.Position()) + strlSize;
        if (strlSize < 4 || !ExpectId(FourCC("strl")))
            return false;
        // The strh chunk with its 8-byte header, type at 8, handler at 12, scale, rate and length
        // at 28, 32 and 40; its strf chunk must follow right after these 64 bytes.
        uint8_t header[64];
        if (!ReadBytes(header, sizeof header))
            return false;
        const uint32_t type = Le32(header + 8);
        const uint32_t handler = Le32(header + 12);
        const uint32_t scale = Le32(header + 28);
        const uint32_t rate = Le32(header + 32);
        const uint32_t length = Le32(header + 40);
        uint32_t strfSize = 0;
        if (!ExpectId(FourCC("strf")) || !ReadLE32(strfSize))
            return false;
        const uint64_t strfPadded = Padded(strfSize);
        const uint64_t strfEnd = static_cast<uint64_t>(m_file.Position()) + strfPadded;
        if (type == FourCC("vids")) {
            // The start of the bitmap header: width at 4, height at 8, bits per pixel at 14,
            // compression at 16.
            uint8_t bitmap[40];
            if (!ReadBytes(bitmap, sizeof bitmap))
                return false;
            const int32_t width = static_cast<int32_t>(Le32(bitmap + 4));
            const int32_t height = static_cast<int32_t>(Le32(bitmap + 8));
            const uint16_t bitCount = Le16(bitmap + 14);
            const uint32_t compression = Le32(bitmap + 16);
            // With both codes, the compression code's name comes first and the handler's is the
            // fallback; with one, that one; with no name found and no compression code, the
            // uncompressed text.
            if (media.m_strVideoFormat.isEmpty()) {
                if (handler != 0 && compression != 0) {
                    media.m_strVideoFormat = GetFourCCName(compression);
                    if (media.m_strVideoFormat.isEmpty())
                        media.m_strVideoFormat = GetFourCCName(handler);
                } else if (handler != 0 || compression != 0) {
                    media.m_strVideoFormat = GetFourCCName(handler != 0 ? handler : compression);
                }
                if (media.m_strVideoFormat.isEmpty() && compression == 0)
                    media.m_strVideoFormat = Globals().Text(kTextUncompressed);
            }
            // Frames per second times 100, rounded: rate 30000 over scale 1001 gives 2997.
            const uint64_t f = scale != 0 ? (static_cast<uint64_t>(rate) * 100 + scale / 2) / scale : 0;
            if (media.m_nFPS == 0)
                media.m_nFPS = SaturateToInt32(f);
            videoFrames += length;
            // Milliseconds as frames over hundredths of frames per second: 2997 frames at 2997
            // give 100000 ms.
            const int64_t streamLength =
                scale != 0 && f != 0
                    ? static_cast<int64_t>((static_cast<uint64_t>(length) * 100000 + f / 2) / f)
                    : 0;
            videoLength += streamLength;
            // Only a stream whose number is below the set's size can be recorded.
            if (firstVideo.none() && s < firstVideo.size()) {
                firstVideo.set(s);
                firstVideoFrames = length;
                firstVideoLength = streamLength;
            }
            if (width != 0)
                media.m_nWidth = width;
            // A top-down bitmap gives its height negative: the picture is as high as its absolute value.
            if (height != 0)
                media.m_nHeight = height == INT32_MIN ? INT32_MAX : std::abs(height);
            if (media.m_nBPP == 0)
                media.m_nBPP = static_cast<uint8_t>(bitCount & 0xFF);
        } else if (type == FourCC("auds")) {
            // Zeroed so that a format chunk shorter than 18 bytes leaves its missing fields 0.
            uint8_t wave[40] = {};
            const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(strfPadded, 18));
            if (!ReadBytes(wave, want))
                return false;
            const uint16_t tag = Le16(wave);
            if (media.m_nChannels == 0)
                media.m_nChannels = static_cast<uint8_t>(Le16(wave + 2) & 0xFF);
            if (media.m_nFrequency == 0)
                media.m_nFrequency = static_cast<int32_t>(Le32(wave + 4) / 10);
            if (media.m_nBPC == 0)
                media.m_nBPC = static_cast<uint8_t>(Le16(wave + 14) & 0xFF);
            lastAudioAverage = Le32(wave + 8);
            // The stream lasts its length in units of scale/rate seconds (samples, frames or bytes).
            if (rate != 0) {
                // A length of 441000 at scale 1 and rate 44100 gives 10000 ms; the value is held
                // below UINT32_MAX milliseconds.
                const double milliseconds =
                    std::min(static_cast<double>(length) * scale * 1000 / rate, double{UINT32_MAX});
                longestAudio = std::max(longestAudio, static_cast<int64_t>(std::llround(milliseconds)));
            }
            // Every audio stream sets the rate, so the last one wins.
            media.m_nAudioRate = KbitPerSecond(static_cast<double>(lastAudioAverage) * 8);
            const bool mpeg = tag == kTagMpeg || tag == kTagMpegLayer3;
            mpegAudioStream = mpeg && lastAudioAverage == 0 ? static_cast<int64_t>(s) : -1;
            if (tag == kTagExtensible) {
                // The extension is read only when its stated size is at least 22 and the chunk
                // holds 40 bytes; the subformat's tag sits at 24, after the valid bits and channel
                // mask.
                if (Le16(wave + 16) >= 22 && strfPadded >= 40 && ReadBytes(wave + 18, 22))
                    SetExtensibleName(Le16(wave + 24));
            } else {
                SetAudioName(tag);
            }
        }
        // Recomputed after each stream, so an early stop leaves the length of the streams read so
        // far.
        media.m_nLength = std::max(videoLength, longestAudio);
        if (static_cast<uint64_t>(m_file.Position()) < strfEnd && !m_file.SkipTo(strfEnd))
            return false;
        // A stream list that claims to end before its own chunks is not followed backwards.
        if (static_cast<uint64_t>(m_file.Position()) < strlEnd && !m_file.SkipTo(strlEnd))
            return false;
    }

    // An odml list may follow the stream lists inside hdrl; its size counts from its type, hence
    // the 4 taken off.
    if (static_cast<uint64_t>(m_file.Position()) + 12 <= hdrlEnd) {
        uint32_t id = 0;
        uint32_t listSize = 0;
        uint32_t type = 0;
        if (!ReadLE32(id) || !ReadLE32(listSize) || !ReadLE32(type))
            return false;
        const uint64_t listEnd = static_cast<uint64_t>(m_file.Position()) - 4 + listSize;
        if (id == kList && type == FourCC("odml")) {
            if (!ExpectId(FourCC("dmlh")))
                return false;
            uint8_t unused[8];
            uint32_t got = sizeof unused;
            // The dmlh chunk's size and first field, read only to move past them.
            m_file.Read(unused, got);
            if (got < sizeof unused)
                return false;
            if (static_cast<uint64_t>(m_file.Position()) < listEnd && !m_file.SkipTo(listEnd))
                return false;
        }
    }
    // The main header's frame count is compared as unsigned and replaced only by a larger sum of
    // the video streams' lengths.
    if (videoFrames > static_cast<uint64_t>(static_cast<uint32_t>(media.m_nFrames)))
        media.m_nFrames = SaturateToInt32(videoFrames);
    if (static_cast<uint64_t>(m_file.Position()) < hdrlEnd && !m_file.SkipTo(hdrlEnd))
        return false;

    // The top-level chunks up to the movie data, which is skipped whole.
    uint64_t moviSize = 0;
    // A file ending before a movi list makes a read fail and the parse return false.
    for (;;) {
        if (m_pContext->IsStopRequested())
            return false;
        uint8_t chunk[8];
        if (!ReadBytes(chunk, sizeof chunk))
            return false;
        const uint32_t id = Le32(chunk);
        const uint32_t chunkSize = Le32(chunk + 4);
        const uint64_t end = static_cast<uint64_t>(m_file.Position()) + chunkSize;
        if (id == kList) {
            uint32_t type = 0;
            if (chunkSize < 4 || !ReadLE32(type))
                return false;
            if (type == FourCC("movi")) {
                moviSize = chunkSize;
                // Called with the file just after the movi list's type, so the walk starts at the
                // first chunk of the movie data.
                const uint32_t rate = mpegAudioStream >= 0
                                          ? ConstantMpegAudioRate(end, static_cast<uint32_t>(mpegAudioStream))
                                          : 0;
                if (rate != 0) {
                    media.m_nAudioRate = static_cast<int32_t>(rate);
                    // Bytes per second from kbit/s: 128 gives 16000.
                    lastAudioAverage = rate * 1000 / 8;
                }
                m_file.SkipTo(end);
                break;
            }
        }
        // Any other chunk or list is skipped by its stated size.
        if (!m_file.SkipTo(end))
            return false;
    }

    uint64_t indexSize = 0;
    const uint64_t position = static_cast<uint64_t>(m_file.Position());
    const uint64_t size = static_cast<uint64_t>(m_file.Size());
    const uint64_t length = static_cast<uint64_t>(std::max<int64_t>(videoLength, 0));
    // The chunk after the movie data is read only while it lies within the RIFF size and the file.
    if (position < static_cast<uint64_t>(riffSize) + 8 && position + 8 <= size) {
        uint8_t chunk[8];
        if (!ReadBytes(chunk, sizeof chunk))
            return false;
        indexSize = Le32(chunk + 4);
        // Video bit rate: the first video stream's chunks' bytes over its length, where the index lists
        // every frame of it (a file of several RIFF lists indexes only the first in idx1).
        AviIndexedBytes video;
        const uint64_t indexEnd = std::min(position + 8 + indexSize, size);
        // The index must be idx1 and list at least as many chunks of the first video stream as
        // that stream's length in frames.
        if (Le32(chunk) == FourCC("idx1") && firstVideoLength > 0 &&
            SumAviIndex(m_file, position + 8, indexEnd, firstVideo, video) &&
            video.chunks >= firstVideoFrames) {
            // Bits times 1000 over milliseconds gives bits per second: 12500000 bytes over 100000
            // ms give 1000000 bit/s.
            media.m_nVideoRate = KbitPerSecond(static_cast<double>(video.bytes) * 8000 /
                                               static_cast<double>(firstVideoLength));
            return true;
        }
        // Skipped whatever the chunk is, so the estimate below runs on.
        if (!m_file.SkipTo(position + 8 + indexSize))
            return false;
    }

    // Else the movie data less the audio and the chunk headers, over the video's length.
    const uint32_t audioBytes = static_cast<uint32_t>((length * lastAudioAverage + 500) / 1000);
    // Each idx1 entry is 16 bytes and stands for one chunk with an 8-byte header; without an
    // index, the frame count stands in for the chunk count.
    const uint64_t chunkCount =
        indexSize != 0 ? indexSize / 16 : static_cast<uint64_t>(static_cast<uint32_t>(media.m_nFrames));
    const int64_t videoBytes = static_cast<int64_t>(moviSize) - static_cast<int64_t>(audioBytes) -
                               static_cast<int64_t>(8 * chunkCount);
    const double seconds = static_cast<double>(length) / 1000.0;
    // A negative estimate leaves the rate as it was.
    if (seconds > 0 && videoBytes >= 0)
        media.m_nVideoRate = KbitPerSecond(static_cast<double>(videoBytes) * 8 / seconds);
    return true;
}
