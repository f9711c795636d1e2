/*
 * Checks how file names map to extension classes through a lookup table that the fixture fills
 * with InitExtensionTable before each test. A lookup uses the text after the last dot, matches it
 * without regard to ASCII case, and also recognises the two-part ".fb2.zip" ending. Other tests
 * check that the table's keys are well formed and cover every class, and that a newly built
 * engine's settings already hold a filled table.
 */
#include "engine/run/ListingEngine.h"
#include "model/ExtensionClass.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

class ExtensionClassTest : public ::testing::Test {
protected:
    void SetUp() override { InitExtensionTable(table); }
    ExtensionTable table;
};

} // namespace

// The cases cover case-insensitive matching, the ".fb2.zip" ending, and a bare leading-dot name
// such as ".mkv", which still counts as an extension. They also cover empty or missing extensions
// and non-ASCII capitals, which must not be folded to lower case.
TEST_F(ExtensionClassTest, NamesAndPaths) {
    const struct {
        const char* name;
        EXTENSION_CLASS cls;
    } cases[] = {
        {"Photo.JPG", EC_IMAGE},
        {"movie.Mp4", EC_MP4},
        {"book.fb2.zip", EC_FB2_ZIP},
        {"BOOK.FB2.ZIP", EC_FB2_ZIP},
        {"book.fb2", EC_FB2},
        {"archive.zip", EC_UNKNOWN},
        {"backup.tar.gz", EC_UNKNOWN},
        {"a.jpx", EC_OTHER_MEDIA},
        {"a.jpm", EC_OTHER_MEDIA},
        {"a.jp2", EC_OTHER_MEDIA},
        {"tone.AIF", EC_OTHER_MEDIA},
        {"tone.aiff", EC_OTHER_MEDIA},
        {"README", EC_UNKNOWN},
        {"name.", EC_UNKNOWN},
        {"", EC_UNKNOWN},
        {".mkv", EC_MATROSKA},
        {"rec.dvr-ms", EC_ASF},
        {"clip.3gpp2", EC_MP4},
        {"letter.DOCX", EC_OOXML},
        {"sheet.ods", EC_ODF},
        {"page.HTM", EC_HTML},
        {"song.mp3", EC_MP3},
        {"drawing.dwg", EC_DWG},
        {"stream.M2TS", EC_M2TS},
        {"/music/album.v1/track.flac", EC_FLAC},
        {"/photos.jpg/README", EC_UNKNOWN}, // a dot in a folder name: the "extension" holds a separator
        {"/a.b/c.d/e", EC_UNKNOWN},
        {"x.zip.fb2", EC_FB2},
        {"AVI.İ", EC_UNKNOWN},
        {"MOVİE.AVİ", EC_UNKNOWN}, // dotted capital I is no ASCII letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetExtensionClass(table, QString::fromUtf8(c.name)), c.cls) << c.name;
}

TEST_F(ExtensionClassTest, KeysAreLowerCaseAndEveryClassHasOne) {
    QSet<int> classes;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        EXPECT_EQ(it.key(), it.key().toLower()) << it.key().toStdString();
        // Keys are stored without their dot, so a name's extension must be looked up without it.
        EXPECT_FALSE(it.key().startsWith(u'.'));
        classes.insert(it.value());
    }
    // Every class from EC_OLE through EC_HTML must be reachable from some key, and no key may map
    // to EC_UNKNOWN, which is what a lookup returns for an absent key.
    for (int c = EC_OLE; c <= EC_HTML; ++c)
        EXPECT_TRUE(classes.contains(c)) << c;
    EXPECT_FALSE(classes.contains(EC_UNKNOWN));
}

// This uses the engine's own table, so constructing the engine must fill it; the upper-case ".PDF"
// also checks case folding on this path.
TEST(ListingEngineExtensionTest, EngineFillsItsTable) {
    CAmListingEngine engine;
    EXPECT_EQ(engine.m_settings.GetExtensionClass("/data/Report.PDF"), EC_PDF);
    EXPECT_EQ(engine.m_settings.GetExtensionClass("/data/clip.wmv"), EC_ASF);
}
