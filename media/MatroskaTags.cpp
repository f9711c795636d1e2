#include "media/MatroskaTags.h"

#include "media/EbmlReader.h"
#include "model/Utilities.h"

#include <utility>
#include <vector>

namespace {

enum : uint32_t {
    kTag = 0x7373,
    kTargets = 0x63C0,
    kTagTrackUid = 0x63C5,
    kTagEditionUid = 0x63C9,
    kTagChapterUid = 0x63C4,
    kTagAttachmentUid = 0x63C6,
    kSimpleTag = 0x67C8,
    kTagName = 0x45A3,
    kTagString = 0x4487,
};

constexpr size_t kMaxStatistics = 1024;

// One child element: its id and where its data ends.
struct Child {
    uint32_t id = 0;
    uint64_t size = 0;
    uint64_t end = 0;
};

bool ReadChild(CMorFile& file, uint64_t parentEnd, Child& child) {
    uint64_t id = 0;
    if (!ReadEbmlVint(file, id, false) || id > UINT32_MAX || !ReadEbmlVint(file, child.size, true))
        return false;
    child.id = static_cast<uint32_t>(id);
    child.end = SaturatingAdd(static_cast<uint64_t>(file.Position()), child.size);
    return child.end <= parentEnd;
}

bool SkipChild(CMorFile& file, const Child& child) {
    return static_cast<uint64_t>(file.Position()) >= child.end || file.SkipTo(child.end);
}

bool Inside(const CMorFile& file, uint64_t end) {
    return static_cast<uint64_t>(file.Position()) < end;
}

// Whether the Targets element whose data runs to end names a track, edition, chapter or attachment, and
// the track it names.
bool ReadTargets(CMorFile& file, uint64_t end, bool& targeted, uint64_t& trackUid) {
    while (Inside(file, end)) {
        Child child;
        if (!ReadChild(file, end, child))
            return false;
        const bool uid = child.id == kTagTrackUid || child.id == kTagEditionUid ||
                         child.id == kTagChapterUid || child.id == kTagAttachmentUid;
        uint64_t value = 0;
        if (uid && child.size >= 1 && child.size <= 8) {
            if (!ReadEbmlUnsigned(file, child.size, value))
                return false;
            if (value != 0)
                targeted = true;
            if (child.id == kTagTrackUid)
                trackUid = value;
        }
        if (!SkipChild(file, child))
            return false;
    }
    return true;
}

// The name and text of a SimpleTag; nested SimpleTags are skipped.
bool ReadSimpleTag(CMorFile& file, uint64_t end, QString& name, QString& text) {
    while (Inside(file, end)) {
        Child child;
        if (!ReadChild(file, end, child))
            return false;
        if ((child.id == kTagName || child.id == kTagString) && child.size <= kMaxEbmlText &&
            !ReadEbmlUtf8(file, child.size, child.id == kTagName ? name : text))
            return false;
        if (!SkipChild(file, child))
            return false;
    }
    return true;
}

void AddStatistics(uint64_t trackUid, const std::vector<std::pair<QString, QString>>& values,
                   std::vector<MatroskaTrackStatistics>& statistics) {
    MatroskaTrackStatistics track;
    track.trackUid = trackUid;
    for (const auto& [name, text] : values) {
        if (name == u"BPS")
            track.bitRate = text.toULongLong();
        else if (name == u"_STATISTICS_WRITING_APP")
            track.writingApp = text;
    }
    if (track.bitRate != 0 && statistics.size() < kMaxStatistics)
        statistics.push_back(track);
}

// One Tag: its targets may follow its SimpleTags, so these are applied once the whole Tag was read.
bool ReadTag(CMorFile& file, uint64_t end, MatroskaGlobalTags& tags) {
    bool targeted = false;
    uint64_t trackUid = 0;
    std::vector<std::pair<QString, QString>> values;
    bool complete = true;
    while (complete && Inside(file, end)) {
        Child child;
        if (!ReadChild(file, end, child)) {
            complete = false;
            break;
        }
        if (child.id == kTargets) {
            complete = ReadTargets(file, child.end, targeted, trackUid);
        } else if (child.id == kSimpleTag) {
            QString name;
            QString text;
            complete = ReadSimpleTag(file, child.end, name, text);
            values.emplace_back(name, text);
        }
        complete = complete && SkipChild(file, child);
    }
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
    return complete;
}

} // namespace

bool MatroskaGlobalTags::Read(CMorFile& file, uint64_t end) {
    while (Inside(file, end)) {
        Child child;
        if (!ReadChild(file, end, child))
            return false;
        if (child.id == kTag && !ReadTag(file, child.end, *this))
            return false;
        if (!SkipChild(file, child))
            return false;
    }
    return true;
}
