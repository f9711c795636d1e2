/*
 * Fills the media, music-tag, document and version records of one file from the summary properties
 * that a shell property source reports, and touches only fields that are still zero or empty.
 * CFiller does the fetch-if-empty step for each field, so the order of calls decides which summary
 * wins when two of them feed one field. After the fills, the frame count may be derived from
 * length and frame rate, and format texts that are braced GUIDs are replaced by subtype names. The
 * path overload first checks that the file opens, then builds a media source over it.
 */
#include "media/shell/ShellMediaProperties.h"

#include "media/shell/MediaShellSource.h"
#include "media/shell/MediaSubtypeNames.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"
#include "model/MusicTagInfo.h"
#include "model/ShellPropertySource.h"
#include "model/VersionInfo.h"
#include "platform/PosixFile.h"

namespace {

// Each method leaves a field alone once it holds a value, so the first call for a field wins and
// later calls for the same field are only fallbacks.
class CFiller {
public:
    explicit CFiller(CAmShellPropertySource& source) : m_source(source) {}

    template <typename T> void Number(const QUuid& fmtid, uint32_t pid, int64_t scale, T& field) {
        ShellValue value;
        if (field != 0 || !m_source.GetDetails({fmtid, pid}, value))
            return;
        uint32_t number = static_cast<uint32_t>(field);
        uint8_t present = 0;
        VariantToNumber(value, number, present, scale);
        field = static_cast<T>(static_cast<int32_t>(number));
    }
    void Byte(const QUuid& fmtid, uint32_t pid, uint8_t& field) {
        ShellValue value;
        if (field != 0 || !m_source.GetDetails({fmtid, pid}, value))
            return;
        uint8_t present = 0;
        VariantToByte(value, field, present, field);
    }
    void Text(const QUuid& fmtid, uint32_t pid, QString& field) {
        ShellValue value;
        if (field.isEmpty() && m_source.GetDetails({fmtid, pid}, value))
            VariantToText(value, field);
    }

private:
    CAmShellPropertySource& m_source;
};

// A format text that is a media-subtype GUID in braces becomes the subtype's name when the table has it.
void NameSubtype(QString& format) {
    if (!format.startsWith(QLatin1Char('{')) || !format.endsWith(QLatin1Char('}')))
        return;
    const QUuid guid = QUuid::fromString(format);
    if (!guid.isNull())
        GetMediaSubtypeName(guid, format);
}

} // namespace

void ReadShellMediaProperties(CAmShellPropertySource& source, const CAmPropertyRecords& records) {
    CFiller fill(source);
    if (CMultimediaInfo* m = records.media) {
        const QUuid& video = ShellFormat::kVideoSummary;
        const QUuid& audio = ShellFormat::kAudioSummary;
        fill.Number(video, 3, 1, m->m_nWidth);
        fill.Number(video, 4, 1, m->m_nHeight);
        // The video length is tried first with scale 1; the audio length with scale 10000 below is
        // only used when the video summary left the length at zero.
        fill.Number(video, 7, 1, m->m_nLength);
        fill.Number(video, 5, 1, m->m_nFrames);
        fill.Number(video, 6, 10, m->m_nFPS);
        fill.Number(video, 8, 1000, m->m_nVideoRate);
        fill.Byte(video, 9, m->m_nBPP);
        fill.Text(video, 10, m->m_strVideoFormat);
        // The image summary's frame count only applies when the video summary left the count at
        // zero.
        fill.Number(ShellFormat::kImageSummary, 12, 1, m->m_nFrames);
        fill.Text(audio, 2, m->m_strAudioFormat);
        fill.Number(audio, 3, 10000, m->m_nLength);
        fill.Number(audio, 4, 1000, m->m_nAudioRate);
        fill.Number(audio, 5, 10, m->m_nFrequency);
        fill.Byte(audio, 6, m->m_nBPC);
        fill.Byte(audio, 7, m->m_nChannels);
        // The count is derived only when length and rate are known and no source gave frames. For
        // example, length 120000 and rate 300 give (36000000 + 50000) / 100000 = 360, and the
        // added 50000 rounds to the nearest frame.
        if (m->m_nLength != 0 && m->m_nFPS != 0 && m->m_nFrames == 0) {
            const uint64_t frames = (uint64_t(m->m_nLength) * uint64_t(uint32_t(m->m_nFPS)) + 50000) / 100000;
            m->m_nFrames = static_cast<int32_t>(static_cast<uint32_t>(frames));
        }
        // This runs after the fills, so format texts that came from the source are named as well.
        NameSubtype(m->m_strAudioFormat);
        NameSubtype(m->m_strVideoFormat);
    }
    const QUuid& music = ShellFormat::kMusicSummary;
    if (CMusicTagInfo* t = records.tags)
        fill.Text(music, 2, t->m_strArtist);
    if (DocumentProperties* d = records.document)
        fill.Text(music, 3, d->m_strTitle);
    if (CMusicTagInfo* t = records.tags) {
        fill.Text(music, 4, t->m_strAlbum);
        fill.Text(music, 5, t->m_strYear);
    }
    if (DocumentProperties* d = records.document)
        fill.Text(music, 6, d->m_strComments);
    if (CMusicTagInfo* t = records.tags) {
        fill.Text(music, 7, t->m_strTrack);
        fill.Text(music, 11, t->m_strGenre);
    }
    if (CVersionInfo* v = records.version)
        fill.Text(ShellFormat::kMediaFileSummary, 11, v->m_strCopyright);
}

bool ReadShellMediaProperties(const QString& path, const CAmPropertyRecords& records,
                              const CAmReadContext& context) {
    {
        // The file is opened in its own scope only to check that it can be read. It closes before
        // the source reads the path, and on failure the records stay untouched.
        CAmReadOnlyFile file;
        if (!file.Open(path))
            return false;
    }
    CAmMediaShellSource source(path, context);
    ReadShellMediaProperties(source, records);
    return true;
}
