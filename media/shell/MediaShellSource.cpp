/*
 * Answers shell property queries for one file. Summary-information keys come from EXIF text tags,
 * read once at construction for image files from a TIFF file or a JPEG's Exif segment, and fall
 * back to the file's attributes. Video, audio, music and media-file keys come from a table of
 * named values. The shared media-information process describes that table on the first such query,
 * and it is then cached. MediaValue and ExifValue map each property id to the fields or tags that
 * answer it, in the order they are tried.
 */
#include "media/shell/MediaShellSource.h"

#include "media/AnsiText.h"
#include "media/ExifDirectory.h"
#include "media/MediaInfoBridge.h"
#include "media/MediaInfoProcess.h"
#include "model/ReadContext.h"
#include "platform/PosixFile.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The XP tags form one contiguous range, which IsXpTag tests; the other three are standard TIFF
// text tags.
constexpr uint16_t kXpTitle = 0x9C9B, kXpComment = 0x9C9C, kXpAuthor = 0x9C9D, kXpKeywords = 0x9C9E,
                   kXpSubject = 0x9C9F, kImageDescription = 0x010E, kArtist = 0x013B, kSoftware = 0x0131;
// These cap the bytes kept per tag, the JPEG segments walked before giving up, and the bytes of a
// TIFF file read (16 MiB).
constexpr size_t kMaxTagBytes = 65536;
constexpr int kMaxJpegSegments = 64;
constexpr size_t kMaxTiffRead = 16u << 20;

bool IsXpTag(uint16_t tag) {
    return tag >= kXpTitle && tag <= kXpSubject;
}

// A list the shell keeps as a string array: items separated by ";".
QStringList Items(const QString& text) {
    QStringList items;
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items.append(item.trimmed());
    return items;
}

// A name missing from the table gives an empty string.
QString Value(const QHash<QString, QString>& values, const char* name) {
    return values.value(QLatin1String(name));
}

bool Number(const QHash<QString, QString>& values, const char* name, double factor, ShellValue::Kind kind,
            ShellValue& value) {
    const QString text = Value(values, name);
    if (text.isEmpty())
        return false;
    // Text that does not parse to a positive number fails (the negated test also rejects NaN), so
    // the caller falls back to its next field. The cap keeps the rounded value within int64. For
    // example, a frame rate of 29.970 with factor 1000 gives 29970.
    const double number = MediaInfoNumber(text) * factor;
    if (!(number > 0))
        return false;
    value = ShellValue::OfInteger(kind, static_cast<int64_t>(std::llround(std::min(number, 1.8e19 / 2))));
    return true;
}

bool Text(const QHash<QString, QString>& values, const char* name, ShellValue& value) {
    const QString text = Value(values, name);
    if (text.isEmpty())
        return false;
    value = ShellValue::OfText(text);
    return true;
}

// Bits per pixel of the video: bits per component times the components a pixel carries by its chroma
// subsampling (three for 4:4:4 or none given).
bool VideoSampleSize(const QHash<QString, QString>& values, ShellValue& value) {
    const int32_t depth = MediaInfoInteger(Value(values, "Video.BitDepth"));
    if (depth <= 0)
        return false;
    const QString chroma = Value(values, "Video.ChromaSubsampling");
    // With depth 8, 4:2:0 gives 12, 4:2:2 gives 16, and anything else 24.
    int32_t bits = depth * 3;
    if (chroma.startsWith(QLatin1String("4:2:0")) || chroma.startsWith(QLatin1String("4:1:1")))
        bits = depth * 3 / 2;
    else if (chroma.startsWith(QLatin1String("4:2:2")))
        bits = depth * 2;
    value = ShellValue::OfInteger(ShellValue::UInt32, bits);
    return true;
}

} // namespace

bool CAmMediaShellSource::MediaValue(const QHash<QString, QString>& v, const ShellPropertyKey& key,
                                     ShellValue& value) {
    using K = ShellValue;
    if (key.fmtid == ShellFormat::kVideoSummary) {
        // Without a video stream, no video property is answered.
        if (Value(v, "General.VideoCount").isEmpty())
            return false;
        switch (key.pid) {
        case 3:
            return Number(v, "Video.Width", 1, K::UInt32, value);
        case 4:
            return Number(v, "Video.Height", 1, K::UInt32, value);
        case 5:
            return Number(v, "Video.FrameCount", 1, K::UInt32, value);
        case 6:
            // Frames per second times 1000: 25 becomes 25000.
            return Number(v, "Video.FrameRate", 1000, K::UInt32, value);
        case 7:
            // The file's length; a stream can run past it (a transport stream's last frame after the
            // last clock reference).
            return Number(v, "General.Duration", 1, K::UInt32, value) ||
                   Number(v, "Video.Duration", 1, K::UInt32, value);
        case 8:
            return Number(v, "Video.BitRate", 1, K::UInt32, value);
        case 9:
            return VideoSampleSize(v, value);
        case 10:
            return Text(v, "Video.Format", value);
        default:
            return false;
        }
    }
    if (key.fmtid == ShellFormat::kAudioSummary) {
        if (Value(v, "General.AudioCount").isEmpty())
            return false;
        switch (key.pid) {
        case 2:
            return Text(v, "Audio.Format", value);
        case 3:
            // The duration is scaled by 10000 into a 64-bit value: 600000 becomes 6,000,000,000,
            // more than 32 bits hold. The audio stream's own duration is tried before the file's.
            return Number(v, "Audio.Duration", 10000, K::UInt64, value) ||
                   Number(v, "General.Duration", 10000, K::UInt64, value);
        case 4:
            return Number(v, "Audio.BitRate", 1, K::UInt32, value);
        case 5:
            return Number(v, "Audio.SamplingRate", 1, K::UInt32, value);
        case 6:
            return Number(v, "Audio.BitDepth", 1, K::UInt32, value);
        case 7:
            return Number(v, "Audio.Channel(s)", 1, K::UInt32, value);
        default:
            return false;
        }
    }
    if (key.fmtid == ShellFormat::kMusicSummary) {
        switch (key.pid) {
        case 2:
            return Text(v, "General.Performer", value);
        case 3:
            return Text(v, "General.Title", value);
        case 4:
            return Text(v, "General.Album", value);
        case 5: {
            // The year is the first four characters of the recorded date; shorter text or a
            // non-positive number fails.
            const QString date = Value(v, "General.Recorded_Date");
            const int32_t year = MediaInfoInteger(date.left(4));
            if (date.size() < 4 || year <= 0)
                return false;
            value = ShellValue::OfInteger(K::UInt32, year);
            return true;
        }
        case 6:
            return Text(v, "General.Comment", value);
        case 7:
            return Number(v, "General.Track/Position", 1, K::UInt32, value);
        case 11:
            return Text(v, "General.Genre", value);
        default:
            return false;
        }
    }
    if (key.fmtid == ShellFormat::kMediaFileSummary && key.pid == 11)
        return Text(v, "General.Copyright", value);
    return false;
}

bool CAmMediaShellSource::ExifValue(const QHash<uint16_t, QString>& tags, const ShellPropertyKey& key,
                                    ShellValue& value) {
    if (key.fmtid != ShellFormat::kSummaryInformation)
        return false;
    // Returns the first non-empty tag in the given order, so an XP tag wins over the standard tag
    // listed after it.
    const auto first = [&](std::initializer_list<uint16_t> order) -> QString {
        for (const uint16_t tag : order) {
            const QString text = tags.value(tag);
            if (!text.isEmpty())
                return text;
        }
        return QString();
    };
    QString text;
    bool list = false;
    switch (key.pid) {
    case 2:
        text = first({kXpTitle, kImageDescription});
        break;
    case 3:
        text = first({kXpSubject});
        break;
    case 4:
        text = first({kXpAuthor, kArtist});
        // Author and keywords are lists, split on ";" by Items.
        list = true;
        break;
    case 5:
        text = first({kXpKeywords});
        list = true;
        break;
    case 6:
        text = first({kXpComment});
        break;
    case 18:
        text = first({kSoftware});
        break;
    default:
        return false;
    }
    if (text.isEmpty())
        return false;
    value = list ? ShellValue::OfTexts(Items(text)) : ShellValue::OfText(text);
    return true;
}

QHash<uint16_t, QString> ReadExifSummaryTags(const uint8_t* block, size_t size) {
    QHash<uint16_t, QString> tags;
    if (size < 8)
        return tags;
    bool bigEndian;
    // The first two bytes give the TIFF byte order; anything else yields no tags.
    if (block[0] == 'I' && block[1] == 'I')
        bigEndian = false;
    else if (block[0] == 'M' && block[1] == 'M')
        bigEndian = true;
    else
        return tags;
    CExifMemorySource source(block, size);
    CExifDirectoryReader reader(source, bigEndian);
    uint16_t magic = 0;
    uint32_t first = 0;
    std::vector<ExifEntry> entries;
    uint32_t next = 0;
    // A TIFF header holds 42 at offset 2 and the first directory's offset at 4; only that first
    // directory's entries are read.
    if (!reader.ReadWord(2, magic) || magic != 0x2A || !reader.ReadDWord(4, first) ||
        !reader.ReadDirectory(first, entries, next))
        return tags;
    for (const ExifEntry& e : entries) {
        const bool xp = IsXpTag(e.tag);
        if (!xp && e.tag != kImageDescription && e.tag != kArtist && e.tag != kSoftware)
            continue;
        // Each value is read into at most kMaxTagBytes bytes and cut to the count ValueBytes
        // returns.
        std::vector<uint8_t> bytes(std::min<size_t>(e.byteCount, kMaxTagBytes));
        bytes.resize(reader.ValueBytes(e, bytes.data(), bytes.size()));
        QString text;
        if (xp) {
            // XP values are UTF-16 taken low byte first whatever the TIFF byte order, up to the
            // first zero unit. An odd last byte is dropped.
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
                if (c == 0)
                    break;
                text.append(QChar(c));
            }
        } else {
            text = DecodeAnsiText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        text = text.trimmed();
        // Empty text is not kept, so ExifValue falls back to the next tag.
        if (!text.isEmpty())
            tags.insert(e.tag, text);
    }
    return tags;
}

QHash<uint16_t, QString> ReadImageSummaryTags(const QString& path) {
    CAmReadOnlyFile file;
    if (!file.Open(path) || file.Size() < 8)
        return {};
    uint8_t head[4] = {};
    if (file.ReadAt(0, head, 4) != 4)
        return {};
    // The 16-bit 42 lies at byte 2 in little-endian (II) files and at byte 3 in big-endian (MM)
    // files.
    if ((head[0] == 'I' && head[1] == 'I' && head[2] == 0x2A) ||
        (head[0] == 'M' && head[1] == 'M' && head[3] == 0x2A)) {
        // At most kMaxTiffRead bytes from the file's start are parsed.
        std::vector<uint8_t> block(std::min<uint64_t>(file.Size(), kMaxTiffRead));
        const int64_t got = file.ReadAt(0, block.data(), block.size());
        return got > 0 ? ReadExifSummaryTags(block.data(), size_t(got)) : QHash<uint16_t, QString>();
    }
    if (head[0] != 0xFF || head[1] != 0xD8)
        return {};
    uint64_t at = 2;
    for (int round = 0; round < kMaxJpegSegments; ++round) {
        uint8_t marker[4];
        if (file.ReadAt(at, marker, 4) != 4 || marker[0] != 0xFF)
            return {};
        const uint32_t length = (uint32_t(marker[2]) << 8) | marker[3];
        // Each segment is FF, a marker byte and a big-endian length that counts itself. Start of
        // scan (DA), end of image (D9) or a length under 2 ends the search.
        if (marker[1] == 0xDA || marker[1] == 0xD9 || length < 2)
            return {};
        // An APP1 segment whose data starts with "Exif\0\0" holds a TIFF block right after those 6
        // bytes.
        if (marker[1] == 0xE1 && length > 8) {
            std::vector<uint8_t> segment(length - 2);
            if (file.ReadAt(at + 4, segment.data(), segment.size()) != int64_t(segment.size()))
                return {};
            if (std::memcmp(segment.data(), "Exif\0\0", 6) == 0)
                return ReadExifSummaryTags(segment.data() + 6, segment.size() - 6);
        }
        // The next marker follows the 2 marker bytes and the length: a segment at 2 with length 16
        // is followed by one at 20.
        at += 2 + length;
    }
    return {};
}

CAmMediaShellSource::CAmMediaShellSource(const QString& path, const CAmReadContext& context)
    : m_path(path), m_context(context), m_attributes(path) {
    // EXIF tags are read once, and only for files of the image extension class.
    if (context.ExtensionClassOf(path) == EC_IMAGE)
        m_exif = ReadImageSummaryTags(path);
}

const QHash<QString, QString>& CAmMediaShellSource::MediaValues() {
    if (!m_media) {
        // The table is emplaced before reading, so a failed description is cached as empty and not
        // retried. The process gets the file's descriptor and its name after the last "/".
        m_media.emplace();
        CAmReadOnlyFile file;
        if (file.Open(m_path) && file.Size() > 0) {
            QHash<QString, QString> values;
            const QString name = m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1);
            if (CAmMediaInfoProcess::Shared().Describe(file.Descriptor(), name, m_context, values) ==
                CAmMediaInfoProcess::Read)
                *m_media = std::move(values);
        }
    }
    return *m_media;
}

bool CAmMediaShellSource::GetDetails(const ShellPropertyKey& key, ShellValue& value) {
    if (key.fmtid == ShellFormat::kSummaryInformation ||
        key.fmtid == ShellFormat::kDocumentSummaryInformation)
        return ExifValue(m_exif, key, value) || m_attributes.GetDetails(key, value);
    if (key.fmtid == ShellFormat::kVideoSummary || key.fmtid == ShellFormat::kAudioSummary ||
        key.fmtid == ShellFormat::kMusicSummary || key.fmtid == ShellFormat::kMediaFileSummary)
        return MediaValue(MediaValues(), key, value);
    return false;
}

std::unique_ptr<CAmShellPropertySource> CAmMediaShellSource::Open(const QString& path,
                                                                  const CAmReadContext& context) {
    return std::make_unique<CAmMediaShellSource>(path, context);
}
