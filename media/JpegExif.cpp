#include "media/JpegExif.h"

#include "media/AnsiText.h"
#include "media/ExifDirectory.h"
#include "media/NumberText.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "platform/FileTime.h"
#include "platform/MorFile.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int kMaxLevel = 4;
// Bytes searched for a marker before the file is taken for something else.
constexpr uint64_t kMarkerSearchLimit = 1u << 20;
// Bytes of segments read before the scan: writers put metadata of many segments (ICC profiles, extended
// XMP, Photoshop data) before the frame header, megabytes of it, so that a count of segments is no bound.
constexpr uint64_t kSegmentBytesLimit = 16u << 20;

// What the segments of one file give.
struct JpegInfo {
    QByteArray make, model, dateTime, lens, bodySerial, lensSerial, comment;
    QString wideComment;
    int32_t width = 0, height = 0, bitsPerPixel = 0;
    float focalLength = 0, exposureTime = 0, fNumber = 0;
    int32_t iso = 0;
    float xResolution = 0, yResolution = 0;
    int32_t resolutionUnit = 0;
};

// Field lengths of the texts, their terminating zero included.
constexpr size_t kMakeField = 32, kModelField = 40, kDateField = 20, kLensField = 40, kSerialField = 32,
                 kCommentField = 2000;

float ToFloat(double value) {
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    if (value > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

bool IsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

class CExifParser {
public:
    // followFirstLink: whether the link after the first directory is walked (the thumbnail's directory of
    // an EXIF block; a TIFF file's next page is not).
    CExifParser(CExifSource& source, bool bigEndian, JpegInfo& info, bool followFirstLink = true)
        : m_reader(source, bigEndian), m_info(info), m_followFirstLink(followFirstLink) {}

    void ParseDirectory(uint64_t offset, int level);

private:
    // The value as a text of at most field - 1 bytes, ending at its first zero byte.
    QByteArray Text(const ExifEntry& entry, size_t field);
    void ParseUserComment(const ExifEntry& entry);
    void ParseXpComment(const ExifEntry& entry);
    void ParseCanonMakerNote(const ExifEntry& entry);
    bool CommentEmpty() const { return m_info.comment.isEmpty() && m_info.wideComment.isEmpty(); }

    CExifDirectoryReader m_reader;
    JpegInfo& m_info;
    bool m_followFirstLink;
};

QByteArray CExifParser::Text(const ExifEntry& entry, size_t field) {
    QByteArray bytes(static_cast<qsizetype>(std::min<size_t>(entry.byteCount, field - 1)), '\0');
    bytes.resize(static_cast<qsizetype>(
        m_reader.ValueBytes(entry, reinterpret_cast<uint8_t*>(bytes.data()), size_t(bytes.size()))));
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

void CExifParser::ParseDirectory(uint64_t offset, int level) {
    if (level > kMaxLevel || !m_reader.FirstVisit(offset))
        return;
    std::vector<ExifEntry> entries;
    uint32_t next = 0;
    if (!m_reader.ReadDirectory(offset, entries, next))
        return;
    for (const ExifEntry& e : entries) {
        switch (e.tag) {
        case 0x010F:
            m_info.make = Text(e, kMakeField);
            break;
        case 0x0110:
            m_info.model = Text(e, kModelField);
            break;
        case 0x011A:
            if (level == 0) {
                m_info.xResolution = ToFloat(m_reader.Number(e));
                if (m_info.yResolution == 0)
                    m_info.yResolution = m_info.xResolution;
            }
            break;
        case 0x011B:
            if (level == 0) {
                m_info.yResolution = ToFloat(m_reader.Number(e));
                if (m_info.xResolution == 0)
                    m_info.xResolution = m_info.yResolution;
            }
            break;
        case 0x0128:
            if (level == 0)
                m_info.resolutionUnit = SaturateToInt32(m_reader.Number(e));
            break;
        case 0x0132:
        case 0x9004:
            if (m_info.dateTime.isEmpty() || m_info.dateTime[0] < '0' || m_info.dateTime[0] > '9')
                m_info.dateTime = Text(e, kDateField);
            break;
        case 0x9003:
            m_info.dateTime = Text(e, kDateField);
            break;
        case 0x829A:
            m_info.exposureTime = ToFloat(m_reader.Number(e));
            break;
        case 0x829D:
            m_info.fNumber = ToFloat(m_reader.Number(e));
            break;
        case 0x9201:
            if (m_info.exposureTime == 0)
                m_info.exposureTime = ToFloat(std::pow(2.0, -m_reader.Number(e)));
            break;
        case 0x9202:
        case 0x9205:
            if (m_info.fNumber == 0)
                m_info.fNumber = ToFloat(std::pow(2.0, m_reader.Number(e) / 2));
            break;
        case 0x920A:
            m_info.focalLength = ToFloat(m_reader.Number(e));
            break;
        case 0x8827:
            m_info.iso = SaturateToInt32(m_reader.Number(e));
            break;
        case 0xA215:
            if (m_info.iso == 0)
                m_info.iso = SaturateToInt32(m_reader.Number(e));
            break;
        case 0x927C:
            if (m_info.make.contains("Canon"))
                ParseCanonMakerNote(e);
            break;
        case 0x9286:
            if (CommentEmpty())
                ParseUserComment(e);
            break;
        case 0x9C9C:
            if (CommentEmpty())
                ParseXpComment(e);
            break;
        case 0xA431:
            m_info.bodySerial = Text(e, kSerialField);
            break;
        case 0xA434:
            m_info.lens = Text(e, kLensField);
            break;
        case 0xA435:
            m_info.lensSerial = Text(e, kSerialField);
            break;
        case 0x8769:
        case 0xA005: {
            const uint32_t target = m_reader.Field(e);
            if (target < m_reader.Size())
                ParseDirectory(target, level + 1);
            break;
        }
        default:
            break;
        }
    }
    if (next != 0 && next < m_reader.Size() && (level > 0 || m_followFirstLink))
        ParseDirectory(next, level + 1);
}

// The character code as exiftool reads it: "ASCII" or nothing, then a zero byte, or blanks and zero bytes
// to the end of the code (the undefined code of eight zero bytes among them), give the text after the code
// up to its first zero byte; "UNICODE" then a zero byte or a blank gives UTF-16 text after the code; any
// other value is text from its start. A value shorter than its code gives only text without a code.
void CExifParser::ParseUserComment(const ExifEntry& e) {
    std::vector<uint8_t> value(std::min<size_t>(e.byteCount, kCommentField - 1));
    const size_t usable = m_reader.ValueBytes(e, value.data(), value.size());
    value.resize(usable);
    const auto startsWith = [&](const char* code) {
        const size_t n = std::strlen(code);
        return usable >= n && std::memcmp(value.data(), code, n) == 0;
    };
    // The text from a byte up to the first zero byte, without trailing blanks.
    const auto textFrom = [&](size_t from) {
        size_t end = from;
        while (end < usable && value[end] != 0)
            ++end;
        while (end > from && value[end - 1] == ' ')
            --end;
        return QByteArray(reinterpret_cast<const char*>(value.data() + from), qsizetype(end - from));
    };
    const auto textCode = [&]() {
        size_t i = startsWith("ASCII") ? 5 : 0;
        if (value[i] == 0)
            return true;
        for (; i < 8; ++i)
            if (value[i] != 0 && value[i] != ' ')
                return false;
        return true;
    };
    if (usable >= 8 && textCode()) {
        m_info.comment = textFrom(8);
    } else if (startsWith("UNICODE") && (usable < 8 || value[7] == 0 || value[7] == ' ')) {
        // The text follows the eight-byte code, in the byte order of the EXIF data.
        QString text;
        for (size_t i = 8; i + 1 < usable; i += 2)
            text.append(QChar(m_reader.Word(value.data() + i)));
        while (text.endsWith(u' '))
            text.chop(1);
        m_info.wideComment = text;
    } else if (usable < 8 && startsWith("ASCII")) {
        for (size_t i = 5; i < usable; ++i)
            if (value[i] != 0 && value[i] != ' ') {
                m_info.comment = textFrom(i);
                break;
            }
    } else {
        m_info.comment = textFrom(0);
    }
}

void CExifParser::ParseXpComment(const ExifEntry& e) {
    if (e.byteCount < 2)
        return;
    std::vector<uint8_t> value(std::min<size_t>(e.byteCount, kCommentField));
    const size_t n = m_reader.ValueBytes(e, value.data(), value.size());
    QString text;
    for (size_t i = 0; i + 1 < n; i += 2)
        text.append(QChar(static_cast<char16_t>(value[i] | (value[i + 1] << 8))));
    m_info.wideComment = text;
}

void CExifParser::ParseCanonMakerNote(const ExifEntry& note) {
    const bool order = m_reader.BigEndian();
    m_reader.SetBigEndian(false);
    std::vector<ExifEntry> entries;
    uint32_t next = 0;
    if (m_reader.ReadDirectory(note.valueOffset, entries, next)) {
        for (const ExifEntry& e : entries) {
            uint16_t code = 0;
            if (e.tag == 1 && e.count > 16 && e.byteCount >= 34 &&
                m_reader.ReadWord(e.valueOffset + 32, code) && code >= 16 && code <= 24)
                m_info.iso = 50 << (code - 16);
        }
    }
    m_reader.SetBigEndian(order);
}

// The EXIF header and the first directory of an APP1 segment; segment counts from its first length byte.
void ParseExifSegment(const std::vector<uint8_t>& segment, JpegInfo& info) {
    const size_t length = segment.size();
    if (length < 16 || std::memcmp(segment.data() + 2, "Exif\0\0", 6) != 0)
        return;
    bool bigEndian;
    if (segment[8] == 'I' && segment[9] == 'I')
        bigEndian = false;
    else if (segment[8] == 'M' && segment[9] == 'M')
        bigEndian = true;
    else
        return;
    CExifMemorySource source(segment.data() + 8, length - 8);
    CExifParser parser(source, bigEndian, info);
    CExifDirectoryReader header(source, bigEndian);
    uint16_t magic = 0;
    uint32_t first = 0;
    if (!header.ReadWord(2, magic) || magic != 0x2A || !header.ReadDWord(4, first))
        return;
    if (first < 8 || (first > 16 && int64_t(first) > int64_t(length) - 16))
        return;
    parser.ParseDirectory(first, 0);
}

// Reads segments up to the start of scan, or until kSegmentBytesLimit bytes are read; false for a file that
// ends, or shows its end-of-image marker, before either.
bool ReadJpegSegments(CMorFile& file, JpegInfo& info) {
    const int64_t start = file.Position();
    while (file.Position() - start < int64_t(kSegmentBytesLimit)) {
        uint8_t previous = 0, byte = 0;
        uint64_t searched = 0;
        for (;;) {
            if (!file.ReadByte(byte) || ++searched > kMarkerSearchLimit)
                return false;
            if (previous == 0xFF && byte != 0xFF)
                break;
            previous = byte;
        }
        const uint8_t marker = byte;
        uint8_t high = 0, low = 0;
        if (!file.ReadByte(high))
            high = 0;
        if (!file.ReadByte(low))
            low = 0;
        const uint32_t length = (uint32_t(high) << 8) | low;
        if (length < 2)
            return false;
        std::vector<uint8_t> segment(length);
        segment[0] = high;
        segment[1] = low;
        uint32_t count = length - 2;
        file.Read(segment.data() + 2, count);
        if (count != length - 2)
            return false;
        if (IsStartOfFrame(marker)) {
            if (length >= 8) {
                info.height = (segment[3] << 8) | segment[4];
                info.width = (segment[5] << 8) | segment[6];
                info.bitsPerPixel = segment[2] * segment[7];
            }
        } else if (marker == 0xD9) {
            return false;
        } else if (marker == 0xDA) {
            return true;
        } else if (marker == 0xE1 && length >= 6 && std::memcmp(segment.data() + 2, "Exif", 4) == 0) {
            ParseExifSegment(segment, info);
        }
    }
    return true;
}

// A text field of the date at characters from to to, read as a decimal integer from the characters present.
int DateField(const QString& text, qsizetype from, qsizetype to) {
    const QString part = text.mid(from, to - from + 1);
    qsizetype i = 0;
    while (i < part.size() && part[i].isSpace())
        ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == u'-' || part[i] == u'+'))
        negative = part[i++] == u'-';
    int value = 0;
    for (; i < part.size() && part[i] >= u'0' && part[i] <= u'9'; ++i)
        value = value * 10 + (part[i].unicode() - u'0');
    return negative ? -value : value;
}

// The date taken as a UTC time: the text is local time of the system's zone. False for a text that is
// not a real date and time.
bool DateTaken(const QString& text, FileTime& created) {
    if (text.size() < 4)
        return false;
    int year = DateField(text, 0, 3), month = DateField(text, 5, 6), day = DateField(text, 8, 9);
    if (text.size() > 2 && text[2] == u'.') {
        month = DateField(text, 0, 1);
        day = DateField(text, 3, 4);
        year = DateField(text, 6, 9);
    }
    const int hour = DateField(text, 11, 12), minute = DateField(text, 14, 15),
              second = DateField(text, 17, 18);
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    SystemTime st;
    st.year = uint16_t(year);
    st.month = uint16_t(month);
    st.day = uint16_t(day);
    st.hour = uint16_t(hour);
    st.minute = uint16_t(minute);
    st.second = uint16_t(second);
    return LocalSystemTimeToFileTime(st, created);
}

QString CameraText(const QByteArray& makeBytes, const QByteArray& modelBytes) {
    QString make = DecodeAnsiText(makeBytes.constData(), size_t(makeBytes.size())).trimmed();
    const QString model = DecodeAnsiText(modelBytes.constData(), size_t(modelBytes.size())).trimmed();
    if (make.isEmpty())
        return model;
    if (model.isEmpty())
        return make;
    static const struct {
        const char* inFile;
        const char* shown;
    } kShortMakes[] = {
        {"NIKON CORPORATION", "Nikon"},       {"Hewlett-Packard", "HP"},
        {"EASTMAN KODAK COMPANY", "Kodak"},   {"Samsung Techwin", "Samsung"},
        {"OLYMPUS IMAGING CORP.", "Olympus"}, {"OLYMPUS OPTICAL CO.,LTD", "Olympus"},
    };
    for (const auto& m : kShortMakes)
        if (make.compare(QLatin1String(m.inFile), Qt::CaseInsensitive) == 0) {
            make = QLatin1String(m.shown);
            break;
        }
    if (model.toUpper().contains(make.toUpper()))
        return model;
    return make + u' ' + model;
}

QString Decode(const QByteArray& bytes) {
    return DecodeAnsiText(bytes.constData(), size_t(bytes.size()));
}

int32_t Resolution(float value, int32_t unit) {
    double divisor = 1;
    if (unit == 3)
        divisor = 0.3937007784843445;
    else if (unit == 4)
        divisor = 0.03937007859349251;
    else if (unit == 5)
        divisor = 0.00003937007932108827;
    return SaturateToInt32(double(value) / divisor);
}

// The values that the EXIF data of JPEG and TIFF files give alike: the date taken and the comment, when
// the data has them, and the camera, lens, serials, exposure, aperture, focal length and ISO speed.
void WriteExifValues(const JpegInfo& info, const CAmPropertyRecords& records) {
    if (records.document) {
        FileTime created = 0;
        if (DateTaken(Decode(info.dateTime), created))
            records.document->m_ftCreated = created;
        const QString comment = !info.comment.isEmpty()
                                    ? Decode(info.comment)
                                    : info.wideComment.left(info.wideComment.indexOf(QChar(0)));
        if (!comment.isEmpty())
            records.document->m_strComments = comment;
    }
    CMultimediaInfo* media = records.media;
    if (!media)
        return;
    media->m_strCamera = CameraText(info.make, info.model);
    media->m_strBodySerial = Decode(info.bodySerial);
    media->m_strLens = Decode(info.lens);
    media->m_strLensSerial = Decode(info.lensSerial);
    media->m_fAperture = info.fNumber;
    media->m_fExposure = info.exposureTime;
    media->m_fFocalLength = info.focalLength;
    media->m_nISOSpeed = info.iso;
}

} // namespace

void ReadJpegExifAfterStart(CMorFile& file, const CAmPropertyRecords& records) {
    CMultimediaInfo* media = records.media;
    if (media)
        media->m_strVideoFormat = QStringLiteral("JPEG");
    JpegInfo info;
    if (!ReadJpegSegments(file, info))
        info = JpegInfo();
    // A JPEG without a comment shows none.
    if (records.document)
        records.document->m_strComments.clear();
    WriteExifValues(info, records);
    if (!media)
        return;
    media->m_nWidth = info.width;
    media->m_nHeight = info.height;
    media->m_nBPP = static_cast<uint8_t>(info.bitsPerPixel);
    media->m_nHorzResolution = Resolution(info.xResolution, info.resolutionUnit);
    media->m_nVertResolution = Resolution(info.yResolution, info.resolutionUnit);
}

void ReadExifOfTiff(CExifSource& source, bool bigEndian, uint64_t firstDirectory,
                    const CAmPropertyRecords& records) {
    JpegInfo info;
    CExifParser parser(source, bigEndian, info, false);
    parser.ParseDirectory(firstDirectory, 0);
    WriteExifValues(info, records);
}
