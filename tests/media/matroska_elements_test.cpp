/*
 * Checks the project's Matroska element table against the element tree that libmatroska defines.
 * Walk descends the semantic contexts of the EBML header and of Segment and builds a map from
 * names to levels, ids and value types. Void and CRC-32 are added at level -1. Each table entry,
 * renamed through kLibraryNames where the two namings differ, must then match its map entry, with
 * no id repeated and a fixed number of masters. A second test checks FindMatroskaElement on known
 * ids, on an id the table leaves out, and on zero.
 */
#include "media/MatroskaElements.h"

#include <ebml/EbmlBinary.h>
#include <ebml/EbmlCrc32.h>
#include <ebml/EbmlDate.h>
#include <ebml/EbmlFloat.h>
#include <ebml/EbmlHead.h>
#include <ebml/EbmlMaster.h>
#include <ebml/EbmlSInteger.h>
#include <ebml/EbmlString.h>
#include <ebml/EbmlUInteger.h>
#include <ebml/EbmlUnicodeString.h>
#include <ebml/EbmlVoid.h>
#include <matroska/KaxSegment.h>
#include <matroska/KaxSemantic.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

using namespace libebml;
using namespace libmatroska;

namespace {

// One element as libmatroska describes it. Level is its depth below a root, with 0 for the roots
// and -1 for Void and CRC-32, and type is the MKV_* code that TypeOf derives.
struct Definition {
    int level;
    uint32_t id;
    int type;
};

// Creates a throwaway instance through the callbacks, owned and deleted by the unique_ptr, and
// maps its C++ class to an MKV_* code. Any class that none of the casts matches counts as binary.
int TypeOf(const EbmlCallbacks& callbacks) {
    std::unique_ptr<EbmlElement> e(&EBML_INFO_CREATE(callbacks));
    if (dynamic_cast<EbmlMaster*>(e.get()))
        return MKV_MASTER;
    if (dynamic_cast<EbmlUInteger*>(e.get()))
        return MKV_UINT;
    if (dynamic_cast<EbmlSInteger*>(e.get()))
        return MKV_SINT;
    if (dynamic_cast<EbmlUnicodeString*>(e.get()))
        return MKV_UTF8;
    if (dynamic_cast<EbmlString*>(e.get()))
        return MKV_ASCII;
    if (dynamic_cast<EbmlDate*>(e.get()))
        return MKV_DATE;
    if (dynamic_cast<EbmlFloat*>(e.get()))
        return MKV_FLOAT;
    return MKV_BINARY;
}

// libmatroska's element tree: its names with their levels, ids and value types.
void Walk(const EbmlSemanticContext& context, int level, std::map<std::string, Definition>& out,
          std::set<const EbmlCallbacks*>& seen) {
    for (size_t i = 0; i < context.GetSize(); ++i) {
        const EbmlCallbacks& callbacks = context.GetSemantic(i);
        // Each callbacks object is entered once across both walks, which keeps the walk from
        // revisiting an element reached by more than one path, including any path that leads back
        // to it.
        if (!seen.insert(&callbacks).second)
            continue;
        // emplace keeps an existing name, so a name met twice keeps the level of its first visit.
        out.emplace(
            EBML_INFO_NAME(callbacks),
            Definition{level, static_cast<uint32_t>(EBML_INFO_ID(callbacks).GetValue()), TypeOf(callbacks)});
        // The element's own context holds its children, one level deeper.
        Walk(EBML_INFO_CONTEXT(callbacks), level + 1, out, seen);
    }
}

// Where libmatroska names an element otherwise than this table does.
const std::map<std::string, std::string> kLibraryNames = {
    {"EBMLMaxIDLength", "EBMLMaxIdLength"},
    {"DocType", "EBMLDocType"},
    {"DocTypeVersion", "EBMLDocTypeVersion"},
    {"DocTypeReadVersion", "EBMLDocTypeReadVersion"},
    {"SeekHead", "SeekHeader"},
    {"Seek", "SeekPoint"},
    {"Timecode", "ClusterTimecode"},
    {"SilentTracks", "ClusterSilentTracks"},
    {"SilentTrackNumber", "ClusterSilentTrackNumber"},
    {"Position", "ClusterPosition"},
    {"PrevSize", "ClusterPrevSize"},
    {"ReferencePriority", "FlagReferenced"},
    {"LaceNumber", "SliceLaceNumber"},
    {"FrameNumber", "SliceFrameNumber"},
    {"BlockAdditionID", "SliceBlockAddID"},
    {"Delay", "SliceDelay"},
    {"FlagEnabled", "TrackFlagEnabled"},
    {"FlagDefault", "TrackFlagDefault"},
    {"FlagForced", "TrackFlagForced"},
    {"FlagLacing", "TrackFlagLacing"},
    {"MinCache", "TrackMinCache"},
    {"MaxCache", "TrackMaxCache"},
    {"DefaultDuration", "TrackDefaultDuration"},
    {"Name", "TrackName"},
    {"Language", "TrackLanguage"},
    {"AttachmentLink", "TrackAttachmentLink"},
    {"Video", "TrackVideo"},
    {"FlagInterlaced", "VideoFlagInterlaced"},
    {"StereoMode", "VideoStereoMode"},
    {"PixelWidth", "VideoPixelWidth"},
    {"PixelHeight", "VideoPixelHeight"},
    {"PixelCropBottom", "VideoPixelCropBottom"},
    {"PixelCropTop", "VideoPixelCropTop"},
    {"PixelCropLeft", "VideoPixelCropLeft"},
    {"PixelCropRight", "VideoPixelCropRight"},
    {"DisplayWidth", "VideoDisplayWidth"},
    {"DisplayHeight", "VideoDisplayHeight"},
    {"DisplayUnit", "VideoDisplayUnit"},
    {"AspectRatioType", "VideoAspectRatio"},
    {"ColourSpace", "VideoColourSpace"},
    {"GammaValue", "VideoGamma"},
    {"FrameRate", "VideoFrameRate"},
    {"Audio", "TrackAudio"},
    {"SamplingFrequency", "AudioSamplingFreq"},
    {"OutputSamplingFrequency", "AudioOutputSamplingFreq"},
    {"Channels", "AudioChannels"},
    {"ChannelPositions", "AudioPosition"},
    {"BitDepth", "AudioBitDepth"},
    {"ChapString", "ChapterString"},
    {"ChapLanguage", "ChapterLanguage"},
    {"ChapCountry", "ChapterCountry"},
    {"ChapProcess", "ChapterProcess"},
    {"ChapProcessCodecID", "ChapterProcessCodecID"},
    {"ChapProcessPrivate", "ChapterProcessPrivate"},
    {"ChapProcessCommand", "ChapterProcessCommand"},
    {"ChapProcessTime", "ChapterProcessTime"},
    {"ChapProcessData", "ChapterProcessData"},
    {"Targets", "TagTargets"},
    {"TargetTypeValue", "TagTargetTypeValue"},
    {"TargetType", "TagTargetType"},
    {"SimpleTag", "TagSimple"},
};

} // namespace

TEST(MatroskaElements, IdsLevelsAndTypesEqualLibmatroska) {
    std::map<std::string, Definition> library;
    std::set<const EbmlCallbacks*> seen;
    // The roots are added by hand at level 0, since Walk records only the children of a context;
    // those children start at level 1.
    library.emplace("EBML", Definition{0, static_cast<uint32_t>(EBML_ID(EbmlHead).GetValue()), MKV_MASTER});
    Walk(EBML_CLASS_CONTEXT(EbmlHead), 1, library, seen);
    library.emplace("Segment",
                    Definition{0, static_cast<uint32_t>(EBML_ID(KaxSegment).GetValue()), MKV_MASTER});
    Walk(EBML_CLASS_CONTEXT(KaxSegment), 1, library, seen);
    // emplace leaves Void and CRC-32 as the walks recorded them if either name was already reached
    // there.
    library.emplace("Void", Definition{-1, static_cast<uint32_t>(EBML_ID(EbmlVoid).GetValue()), MKV_BINARY});
    library.emplace("CRC-32",
                    Definition{-1, static_cast<uint32_t>(EBML_ID(EbmlCrc32).GetValue()), MKV_BINARY});

    std::set<uint32_t> ids;
    int masters = 0;
    // Every table entry, renamed through kLibraryNames where it is listed and used as it stands
    // otherwise, must be found in the library's tree with the same id, level and type.
    for (int k = 0; k < kMatroskaElementCount; ++k) {
        const MKVElements& e = MatroskaElements()[k];
        const auto alias = kLibraryNames.find(e.name);
        const std::string name = alias == kLibraryNames.end() ? e.name : alias->second;
        const auto found = library.find(name);
        // ASSERT stops the test at the first name missing from the library, because found would
        // otherwise be dereferenced past the end.
        ASSERT_NE(found, library.end()) << e.name;
        EXPECT_EQ(e.id, found->second.id) << e.name;
        EXPECT_EQ(e.level, found->second.level) << e.name;
        EXPECT_EQ(e.type, found->second.type) << e.name;
        // ids collects each id, so a second entry with the same id fails here.
        EXPECT_TRUE(ids.insert(e.id).second) << e.name << ": the id repeats";
        masters += e.type == MKV_MASTER;
    }
    // The number of masters is pinned, so adding a master element to the table or retyping one
    // means changing this count.
    EXPECT_EQ(masters, 44);
}

TEST(MatroskaElements, Lookups) {
    const struct {
        uint32_t id;
        const char* name;
        int level;
        int type;
        int descend;
    } cases[] = {
        {0x1A45DFA3, "EBML", 0, MKV_MASTER, 1}, {0x1C53BB6B, "Cues", 1, MKV_MASTER, 0},
        {0xEC, "Void", -1, MKV_BINARY, 0},      {0xAE, "TrackEntry", 2, MKV_MASTER, 1},
        {0x1254C367, "Tags", 1, MKV_MASTER, 0},
    };
    for (const auto& c : cases) {
        // A null result would stop the test here instead of being dereferenced by the checks
        // below.
        const MKVElements* e = FindMatroskaElement(c.id);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_STREQ(e->name, c.name);
        EXPECT_EQ(e->level, c.level) << c.name;
        EXPECT_EQ(e->type, c.type) << c.name;
        EXPECT_EQ(e->descend, c.descend) << c.name;
    }
    EXPECT_EQ(FindMatroskaElement(0x55B0), nullptr); // Colour, of a later version
    // Zero is not the id of any element in the table.
    EXPECT_EQ(FindMatroskaElement(0), nullptr);
}
