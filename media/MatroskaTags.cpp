#include "media/MatroskaTags.h"

#include "media/EbmlReader.h"
#include "media/MatroskaElements.h"

#include <utility>
#include <vector>

namespace {

constexpr uint32_t kTag = MatroskaId("Tag");
constexpr uint32_t kTargets = MatroskaId("Targets");
constexpr uint32_t kTagTrackUid = MatroskaId("TagTrackUID");
constexpr uint32_t kTagEditionUid = MatroskaId("TagEditionUID");
constexpr uint32_t kTagChapterUid = MatroskaId("TagChapterUID");
constexpr uint32_t kTagAttachmentUid = MatroskaId("TagAttachmentUID");
constexpr uint32_t kSimpleTag = MatroskaId("SimpleTag");
constexpr uint32_t kTagName = MatroskaId("TagName");
constexpr uint32_t kTagString = MatroskaId("TagString");

constexpr size_t kMaxStatistics = 1024;

// The walk of a tag element's children; a child that runs past its parent ends it as a failure.
bool WalkInside(CMorFile& file, uint64_t end, const std::function<bool(const EbmlElement&)>& visit) {
    return WalkEbmlChildren(file, end,
                            [&](const EbmlElement& child) { return child.end <= end && visit(child); });
}

// Whether the Targets element whose data runs to end names a track, edition, chapter or attachment, and
// the track it names.
bool ReadTargets(CMorFile& file, uint64_t end, bool& targeted, uint64_t& trackUid) {
    return WalkInside(file, end, [&](const EbmlElement& child) {
        const bool uid = child.id == kTagTrackUid || child.id == kTagEditionUid ||
                         child.id == kTagChapterUid || child.id == kTagAttachmentUid;
        if (!uid || child.size < 1 || child.size > 8)
            return true;
        uint64_t value = 0;
        if (!ReadEbmlUnsigned(file, child.size, value))
            return false;
        if (value != 0)
            targeted = true;
        if (child.id == kTagTrackUid)
            trackUid = value;
        return true;
    });
}

// The name and text of a SimpleTag; nested SimpleTags are skipped.
bool ReadSimpleTag(CMorFile& file, uint64_t end, QString& name, QString& text) {
    return WalkInside(file, end, [&](const EbmlElement& child) {
        if ((child.id != kTagName && child.id != kTagString) || child.size > kMaxEbmlText)
            return true;
        return ReadEbmlUtf8(file, child.size, child.id == kTagName ? name : text);
    });
}

void AddStatistics(uint64_t trackUid, const std::vector<std::pair<QString, QString>>& values,
                   std::vector<MatroskaTrackStatistics>& statistics) {
    MatroskaTrackStatistics track;
    track.trackUid = trackUid;
    for (const auto& [name, text] : values) {
        if (name == u"BPS")
            track.bitRate = text.toULongLong();
        else if (name == u"NUMBER_OF_FRAMES")
            track.frameCount = text.toULongLong();
        else if (name == u"_STATISTICS_WRITING_APP")
            track.writingApp = text;
    }
    if ((track.bitRate != 0 || track.frameCount != 0) && statistics.size() < kMaxStatistics)
        statistics.push_back(track);
}

// One Tag: its targets may follow its SimpleTags, so these are applied once the whole Tag was read.
bool ReadTag(CMorFile& file, uint64_t end, MatroskaGlobalTags& tags) {
    bool targeted = false;
    uint64_t trackUid = 0;
    std::vector<std::pair<QString, QString>> values;
    const bool complete = WalkInside(file, end, [&](const EbmlElement& child) {
        if (child.id == kTargets)
            return ReadTargets(file, child.end, targeted, trackUid);
        if (child.id != kSimpleTag)
            return true;
        QString name;
        QString text;
        const bool read = ReadSimpleTag(file, child.end, name, text);
        values.emplace_back(name, text);
        return read;
    });
    // A Tag cut short may have lost the targets that would make it a track's.
    if (!complete)
        return false;
    if (targeted) {
        if (trackUid != 0)
            AddStatistics(trackUid, values, tags.statistics);
        return true;
    }
    for (const auto& [name, text] : values) {
        if (name == u"TITLE")
            tags.title = text;
        else if (name == u"DATE_RECORDED")
            tags.recorded = text;
        else if (name == u"DATE_RELEASED")
            tags.released = text;
    }
    return true;
}

} // namespace

bool MatroskaGlobalTags::Read(CMorFile& file, uint64_t end) {
    return WalkInside(file, end, [&](const EbmlElement& child) {
        return child.id != kTag || ReadTag(file, child.end, *this);
    });
}
