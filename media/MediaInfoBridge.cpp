/*
 * Turns the "Stream.Parameter" texts that the MediaInfoLib helper reports into the program's
 * property records. ReadMediaInfo opens the file, has the shared helper process describe its
 * descriptor, and passes the values to ApplyMediaInfoValues only when the helper's answer was
 * complete. ApplyMediaInfoValues copies the General texts into whichever records exist, then, with
 * a media record, parses numbers with MediaInfoInteger and MediaInfoNumber. A missing parameter
 * comes out of the hash as an empty string, so absence and emptiness are treated alike.
 */
#include "media/MediaInfoBridge.h"

#include "media/BitRate.h"
#include "media/MediaInfoProcess.h"
#include "media/NumberText.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/ReadContext.h"
#include "model/Utilities.h"
#include "model/VersionInfo.h"
#include "platform/PosixFile.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Drops leading white space and narrows to Latin-1, so the parsers below work on plain bytes;
// characters outside Latin-1 become '?' and end the number there.
std::string Ascii(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i).toLatin1().toStdString();
}

// Keeps the low 8 bits, so out-of-range values wrap instead of saturating: 300 becomes 44.
uint8_t Byte(int32_t value) {
    return static_cast<uint8_t>(value & 0xFF); // kept in 8 bits
}

} // namespace

// Digits stop growing the value once it passes 2^32, which keeps value * 10 + 9 far inside
// int64_t; the clamp then maps anything larger to the int32 limit. "  -12px" gives -12,
// "99999999999" gives 2147483647, and "abc" or "-" give 0.
int32_t MediaInfoInteger(const QString& text) {
    const std::string s = Ascii(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int64_t value = 0;
    bool any = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        any = true;
        if (value <= int64_t(1) << 32)
            value = value * 10 + (s[i] - '0');
    }
    if (!any)
        return 0;
    value = negative ? -value : value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// std::from_chars reads a point as the decimal separator in every locale and stops at the first
// character it cannot use, so "29.970 fps" gives 29.97.
double MediaInfoNumber(const QString& text) {
    std::string s = Ascii(text);
    // std::from_chars rejects a leading '+', so it is removed first to accept "+25" as 25.
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    (void)end;
    // from_chars also parses "inf" and "nan"; isfinite turns them into 0, like text that holds no
    // number.
    if (error != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

// Each record pointer may be null; a General text is written only when both its record exists and
// the text is not empty, so an earlier reader's value is never blanked.
void ApplyMediaInfoValues(const QHash<QString, QString>& values, const QString& fileName,
                          const CAmPropertyRecords& records) {
    const auto value = [&values](const char* name) { return values.value(QString::fromLatin1(name)); };
    const auto copyIfAny = [&value](const char* name, QString* target) {
        const QString text = value(name);
        if (target && !text.isEmpty())
            *target = text;
    };
    DocumentProperties* document = records.document;
    CMusicTagInfo* tags = records.tags;
    CMultimediaInfo* media = records.media;
    copyIfAny("General.Encoded_Application_CompanyName", document ? &document->m_strCompany : nullptr);
    copyIfAny("General.Encoded_Application_Name", document ? &document->m_strAppName : nullptr);
    const QString encoded = value("General.Encoded_Date");
    if (document && !encoded.isEmpty())
        document->m_ftCreated = ParseIsoDateTime(encoded);
    copyIfAny("General.Title", document ? &document->m_strTitle : nullptr);
    copyIfAny("General.Album", tags ? &tags->m_strAlbum : nullptr);
    copyIfAny("General.Track/Position", tags ? &tags->m_strTrack : nullptr);
    copyIfAny("General.Performer", tags ? &tags->m_strArtist : nullptr);
    copyIfAny("General.Genre", tags ? &tags->m_strGenre : nullptr);
    copyIfAny("General.Comment", document ? &document->m_strComments : nullptr);
    copyIfAny("General.Copyright", records.version ? &records.version->m_strCopyright : nullptr);
    copyIfAny("General.Recorded_Date", tags ? &tags->m_strYear : nullptr);
    // Without a media record only the texts above are filled.
    if (!media)
        return;
    // The length is always overwritten, with 0 when Duration is absent.
    media->m_nLength = MediaInfoInteger(value("General.Duration"));

    const QString generalFormat = value("General.Format");
    // The video branch wins whenever a video count is reported, so the image parameters are
    // ignored for such a file; the audio branch below runs in either case.
    if (!value("General.VideoCount").isEmpty()) {
        const QString format = value("Video.Format");
        media->m_strVideoFormat = format.isEmpty() ? generalFormat : format;
        media->m_nWidth = MediaInfoInteger(value("Video.Width"));
        media->m_nHeight = MediaInfoInteger(value("Video.Height"));
        media->m_nBPP = Byte(MediaInfoInteger(value("Video.BitDepth")));
        media->m_nFrames = MediaInfoInteger(value("Video.FrameCount"));
        // The frame rate is stored in hundredths: "29.970" gives 2997.
        media->m_nFPS = SaturateToInt32(MediaInfoNumber(value("Video.FrameRate")) * 100.0);
        media->m_nVideoRate = KbitPerSecond(MediaInfoNumber(value("Video.BitRate")));
    } else if (!value("General.ImageCount").isEmpty()) {
        const QString format = value("Image.Format");
        media->m_strVideoFormat = format.isEmpty() ? generalFormat : format;
        media->m_nWidth = MediaInfoInteger(value("Image.Width"));
        media->m_nHeight = MediaInfoInteger(value("Image.Height"));
        media->m_nBPP = Byte(MediaInfoInteger(value("Image.BitDepth")));
        const QString colorSpace = value("Image.ColorSpace");
        const QString lower = fileName.toLower();
        // Only for these extensions is the per-channel depth multiplied by the number of letters
        // in the colour space: BitDepth 8 with "RGB" on photo.JPG gives 24, while a .png keeps 8.
        const bool multiplies =
            lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")) ||
            lower.endsWith(QLatin1String(".tif")) || lower.endsWith(QLatin1String(".tiff"));
        if (!colorSpace.isEmpty() && multiplies)
            media->m_nBPP = Byte(media->m_nBPP * static_cast<int32_t>(colorSpace.size()));
        // Newer MediaInfoLib leaves Resolution empty: a reader's resolution then stays.
        const QString resolution = value("Image.Resolution");
        if (!resolution.isEmpty())
            media->m_nHorzResolution = media->m_nVertResolution = MediaInfoInteger(resolution);
    }
    // Audio is read independently of the video or image branch, so a video file also gets its
    // audio fields.
    if (!value("General.AudioCount").isEmpty()) {
        const QString formatString = value("Audio.Format/String");
        media->m_strAudioFormat = formatString.isEmpty() ? value("Audio.Format") : formatString;
        // The sampling rate is stored in tens of hertz: 44100 gives 4410.
        media->m_nFrequency = SaturateToInt32(MediaInfoNumber(value("Audio.SamplingRate")) / 10.0);
        media->m_nBPC = Byte(MediaInfoInteger(value("Audio.BitDepth")));
        media->m_nChannels = Byte(MediaInfoInteger(value("Audio.Channel(s)")));
        media->m_nAudioRate = KbitPerSecond(MediaInfoNumber(value("Audio.BitRate")));
        // Only an exact "VBR" sets the flag; a constant-rate file leaves whatever value the record
        // already had.
        if (value("Audio.BitRate_Mode") == QLatin1String("VBR"))
            media->m_bIsVBR = 1;
    }
}

// An empty file is refused before the helper is started or contacted.
bool ReadMediaInfo(const QString& path, const CAmPropertyRecords& records, const CAmReadContext& context) {
    CAmReadOnlyFile file;
    if (!file.Open(path) || file.Size() == 0)
        return false;
    QHash<QString, QString> values;
    // Only the last path component is passed on, because the helper needs just its extension and
    // the bridge's extension test.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString fileName = slash >= 0 ? path.mid(slash + 1) : path;
    const auto outcome = CAmMediaInfoProcess::Shared().Describe(file.Descriptor(), fileName, context, values);
    file.Close(); // the access time as it was
    // On Failed or Stopped the records stay as they were; Describe has already cleared the values.
    if (outcome != CAmMediaInfoProcess::Read)
        return false;
    ApplyMediaInfoValues(values, fileName, records);
    return true;
}
