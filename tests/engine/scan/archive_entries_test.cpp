/*
 * Tests that the zip and RAR listers turn archive entries into ArchiveEntry records. Each record's
 * name is made to stay inside the archive, and its folder flag, size, CRC-32, attribute bits and
 * times must match what zipinfo and 7z report for the same archive. Archives are made by Python
 * scripts, by the zip tool or by BuildRar4/BuildRar5 inside each fixture's temporary directory.
 * ListAll collects the entries and ByName keys them by name, so each line a tool prints can be
 * looked up. Tests skip when python3 or zipinfo is absent, and the 7z comparison is dropped when
 * 7z is not installed.
 */
#include "engine/scan/ArchiveEntries.h"
#include "tests/support/rar_test_helpers.h"
#include "tests/support/zip_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// The callback always returns true, so the lister hands over every entry. The result's opened flag
// goes to *opened when a pointer is given, which lets a caller tell a file that could not be
// opened from an archive with no entries.
std::vector<ArchiveEntry> ListAll(bool zip, const QString& path, bool* opened = nullptr) {
    std::vector<ArchiveEntry> entries;
    const auto collect = [&](const ArchiveEntry& e) {
        entries.push_back(e);
        return true;
    };
    const bool ok = (zip ? ListZipArchive(path, collect) : ListRarArchive(path, collect)).opened;
    if (opened)
        *opened = ok;
    return entries;
}

// A name that appears twice keeps only the later entry, so the map can be smaller than the vector.
// Tests compare sizes to catch that.
std::map<QString, ArchiveEntry> ByName(const std::vector<ArchiveEntry>& entries) {
    std::map<QString, ArchiveEntry> map;
    for (const ArchiveEntry& e : entries)
        map[e.name] = e;
    return map;
}

// Each case shows the rule: empty, "." and ".." segments are dropped rather than resolved, so
// "./a/./b/.." gives "a/b" and not "a", and a leading "/" or "../" cannot climb out. Names such as
// "..." or ones holding a backslash are kept as they are.
TEST(ArchiveEntryPathTest, NamesStayInsideTheArchive) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"a/b.txt", "a/b.txt"},
        {"a/", "a"},
        {"../evil.txt", "evil.txt"},
        {"../../etc/passwd", "etc/passwd"},
        {"/abs/olute.txt", "abs/olute.txt"},
        {"a//b", "a/b"},
        {"./a/./b/..", "a/b"},
        {"..", ""},
        {"/", ""},
        {"...", "..."},   // an ordinary name
        {"a\\b", "a\\b"}, // backslash is a name character
        {".hidden", ".hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveEntryPath(QString::fromUtf8(c.name)), QString::fromUtf8(c.path)) << c.name;
}

// Each test gets a fresh temporary directory that goes away with the fixture. SetUp fails the test
// at once if the directory could not be made.
class ArchiveEntriesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// zipinfo's view of an entry against ours: name, folder, size, CRC-32, read-only, hidden.
void ExpectZipLikeZipinfo(const QString& archive) {
    bool opened = false;
    const std::map<QString, ArchiveEntry> ours = ByName(ListAll(true, archive, &opened));
    // An ASSERT inside a void helper returns only from the helper. The checks below mean nothing
    // if the archive did not open or zipinfo listed nothing.
    ASSERT_TRUE(opened);
    const std::vector<ziptest::ListedEntry> listed = ziptest::ZipinfoVerbose(archive);
    ASSERT_FALSE(listed.empty());
    // Equal counts catch both missing entries and names that ByName merged.
    ASSERT_EQ(ours.size(), listed.size());
    for (const ziptest::ListedEntry& want : listed) {
        SCOPED_TRACE(want.name.toStdString());
        // zipinfo marks folders with a trailing slash that our names lack, so "a/" is looked up as
        // "a".
        const bool folder = want.name.endsWith(QLatin1Char('/'));
        const QString name = folder ? want.name.chopped(1) : want.name;
        ASSERT_EQ(ours.count(name), 1u);
        const ArchiveEntry& got = ours.at(name);
        EXPECT_EQ(got.folder, folder);
        EXPECT_EQ(got.size, want.uncompressedSize);
        EXPECT_EQ(got.crc32, want.crc32);
        // Attribute bits follow the DOS layout: 0x10 folder, 0x01 read-only, 0x02 hidden.
        EXPECT_EQ((got.attributes & 0x10) != 0, folder);
        // A Unix mode, when present, overrides the DOS bit. For example, 0100444 & 0222 is 0, so
        // the entry is read-only, while 0100644 & 0222 is 0200, so it is writable. A negative
        // dosAttributes means zipinfo showed none.
        bool readOnly = want.dosAttributes >= 0 && (want.dosAttributes & 1);
        if (want.unixMode > 0)
            readOnly = (want.unixMode & 0222) == 0;
        EXPECT_EQ((got.attributes & 0x01) != 0, readOnly);
        // Hidden means the last segment starts with a dot, as in ".hidden" or "tree/.dot".
        EXPECT_EQ((got.attributes & 0x02) != 0,
                  name.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('.')));
        // Times are compared as zipinfo prints them, with our lastWriteTime formatted in the same
        // way as the listed entry.
        EXPECT_EQ(ziptest::FormatLikeZipinfoModified(want, got.lastWriteTime),
                  ziptest::ZipinfoModified(want));
    }
}

TEST_F(ArchiveEntriesTest, ZipArchivesListLikeZipinfo) {
    if (!ziptest::HaveProgram(QStringLiteral("zipinfo")) || !ziptest::HaveProgram(QStringLiteral("python3")))
        GTEST_SKIP() << "zipinfo or python3 missing";
    // Python: Unix and Windows hosts, folders with and without their own entries, a read-only file.
    const char* const script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    def add(name, data, mode=None, dos=None, system=3):
        info = zipfile.ZipInfo(name, date_time=(2019, 7, 8, 9, 10, 12))
        info.create_system = system
        if mode is not None:
            info.external_attr = mode << 16
        if dos is not None:
            info.external_attr |= dos
        z.writestr(info, data)
    add("a/", b"", 0o40755, 0x10)
    add("a/b.txt", b"bee" * 100, 0o100644)
    add("c/d/e.txt", b"implicit folders", 0o100644)
    add("ro.txt", b"read only", 0o100444)
    add(".hidden", b"dot file", 0o100600)
    add("win/readonly.txt", b"dos attributes", dos=0x21, system=0)
    add("win/dir/", b"", dos=0x10, system=0)
)PY";
    const QString archive = Path(QStringLiteral("py.zip"));
    ASSERT_TRUE(ziptest::RunPython(QString::fromUtf8(script), {archive}));
    ExpectZipLikeZipinfo(archive);

    // The second archive, made by the zip tool itself, is checked only when zip is installed.
    // Without zip the test passes on the Python archive alone.
    if (!ziptest::HaveProgram(QStringLiteral("zip")))
        return;
    // "tree/sub/empty" gives a folder with nothing below it. "locked" loses every write bit, so
    // its stored mode must come out read-only.
    QDir(m_dir.path()).mkpath(QStringLiteral("tree/sub/empty"));
    ziptest::WriteFile(Path(QStringLiteral("tree/sub/x.txt")), "x");
    ziptest::WriteFile(Path(QStringLiteral("tree/.dot")), "hidden");
    ziptest::WriteFile(Path(QStringLiteral("tree/locked")), "locked");
    QFile::setPermissions(Path(QStringLiteral("tree/locked")),
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    int code = -1;
    // Run from the temporary directory, so the stored names begin with "tree/".
    ziptest::RunProgram(QStringLiteral("zip"), {"-q", "-r", "info.zip", "tree"}, m_dir.path(), &code);
    ASSERT_EQ(code, 0);
    ExpectZipLikeZipinfo(Path(QStringLiteral("info.zip")));
}

TEST_F(ArchiveEntriesTest, HostileZipNamesStayInside) {
    if (!ziptest::HaveProgram(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 missing";
    const char* const script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ["../evil.txt", "/abs.txt", "x//y.txt", "./dot/../z.txt", "..", "ok.txt"]:
        z.writestr(zipfile.ZipInfo(name), b"data")
)PY";
    const QString archive = Path(QStringLiteral("hostile.zip"));
    ASSERT_TRUE(ziptest::RunPython(QString::fromUtf8(script), {archive}));
    QStringList names;
    for (const ArchiveEntry& e : ListAll(true, archive))
        names << e.name;
    // Sorted so the comparison does not depend on the order of entries in the archive.
    names.sort();
    // ".." names nothing inside the archive: it is listed, at the top, under a name that is no path.
    EXPECT_EQ(names,
              (QStringList{"abs.txt", "dot/z.txt", "evil.txt", "ok.txt", "x/y.txt", QString(QChar(0xFFFD))}));
}

TEST_F(ArchiveEntriesTest, RarArchivesListLike7z) {
    using namespace rartest;
    // This packs a DOS date and time: the date (2021-1980)<<9 | 6<<5 | 15 goes in the high 16 bits
    // and the time 13<<11 | 45<<5 | 16 in the low 16. DOS keeps seconds halved, so 16 stands for
    // 32 seconds.
    const uint32_t dos = (uint32_t((2021 - 1980) << 9 | 6 << 5 | 15) << 16) | (13 << 11 | 45 << 5 | 16);
    // A Windows-made folder whose attributes lack 0x10, a Unix-made folder (mode 040755), read-only and
    // hidden files, an over-long name in the middle, and names that try to leave the archive.
    std::vector<FixtureEntry> windows = {
        {QStringLiteral("folder"), {}, true, 0x00, false, dos, 1623764732},
        {QStringLiteral("folder/ro.txt"), "r", false, 0x21, false, dos, 1623764732},
        {QStringLiteral("folder/hidden.txt"), "h", false, 0x22, false, dos, 1623764732},
        {QStringLiteral("long/") + QString(1000, QLatin1Char('n')), "long", false, 0x20, false, dos,
         1623764732},
        {QStringLiteral("after.txt"), "after", false, 0x20, false, dos, 1623764732},
    };
    std::vector<FixtureEntry> unix = {
        {QStringLiteral("dir"), {}, true, 040755, true, dos, 1623764732},
        {QStringLiteral("dir/ro"), "ro", false, 0100444, true, dos, 1623764732},
        {QStringLiteral("dir/.dot"), "dot", false, 0100644, true, dos, 1623764732},
        {QStringLiteral("../../up.txt"), "up", false, 0100644, true, dos, 1623764732},
    };
    // Without 7z, only the entry count and the escaped name are checked.
    bool have7z = ziptest::HaveProgram(QStringLiteral("7z"));
    for (int format : {4, 5}) {
        for (const auto* set : {&windows, &unix}) {
            SCOPED_TRACE(format);
            // Both sets in one format share this file name, so the second set's archive overwrites
            // the first.
            const QString archive = Path(QStringLiteral("t%1.rar").arg(format));
            ziptest::WriteFile(archive, format == 4 ? BuildRar4(*set) : BuildRar5(*set));
            bool opened = false;
            const std::map<QString, ArchiveEntry> ours = ByName(ListAll(false, archive, &opened));
            ASSERT_TRUE(opened);
            ASSERT_EQ(ours.size(), set->size()); // the long name hides nothing after it
            EXPECT_EQ(ours.count(QStringLiteral("up.txt")), set == &unix ? 1u : 0u);
            if (!have7z)
                continue;
            bool ran = false;
            const std::vector<ListedRarEntry> listed = List7z(archive, &ran);
            ASSERT_TRUE(ran);
            ASSERT_EQ(listed.size(), ours.size());
            for (const ListedRarEntry& want : listed) {
                SCOPED_TRACE(want.path.toStdString());
                // 7z prints the stored path, so it goes through the same normalisation before
                // lookup; "../../up.txt" becomes "up.txt".
                const QString name = ArchiveEntryPath(want.path);
                ASSERT_EQ(ours.count(name), 1u);
                const ArchiveEntry& got = ours.at(name);
                EXPECT_EQ(got.folder, want.folder);
                EXPECT_EQ(got.size, want.size);
                if (!want.folder) {
                    // The CRC is checked for files only, as 8 uppercase hex digits with leading
                    // zeros; 0xabc gives "00000ABC".
                    EXPECT_EQ(QStringLiteral("%1").arg(got.crc32, 8, 16, QLatin1Char('0')).toUpper(),
                              want.crc);
                }
                // 7z shows Windows letters ("RHA", "D") or a Unix mode string ("D drwxr-xr-x").
                const QString letters = want.attributes.section(QLatin1Char(' '), 0, 0);
                const QString mode = want.attributes.section(QLatin1Char(' '), 1);
                // With a Unix mode, read-only means no 'w' anywhere in it; otherwise it means the
                // R letter.
                const bool readOnly =
                    mode.isEmpty() ? letters.contains(QLatin1Char('R')) : !mode.contains(QLatin1Char('w'));
                EXPECT_EQ((got.attributes & 0x01) != 0, readOnly);
                EXPECT_EQ((got.attributes & 0x10) != 0, want.folder);
                // "dir/.dot" in the Unix set counts as hidden through its dot alone, since Unix
                // modes carry no H.
                EXPECT_EQ((got.attributes & 0x02) != 0,
                          letters.contains(QLatin1Char('H')) ||
                              name.section(QLatin1Char('/'), -1).startsWith('.'));
                // Creation and access times must come out equal to the write time.
                EXPECT_EQ(got.creationTime, got.lastWriteTime);
                EXPECT_EQ(got.lastAccessTime, got.lastWriteTime);
            }
        }
    }
}

TEST_F(ArchiveEntriesTest, EncryptedRarListsNothingAndStopEndsTheListing) {
    using namespace rartest;
    // Three plain entries, so the second listing has a third entry left over when it stops.
    std::vector<FixtureEntry> entries(3);
    for (int i = 0; i < 3; ++i)
        entries[i] = {QStringLiteral("f%1").arg(i), "data", false, 0x20, false, 0, 0};
    for (int format : {4, 5}) {
        const QString locked = Path(QStringLiteral("locked.rar"));
        ziptest::WriteFile(locked, format == 4 ? BuildRar4(entries, true) : BuildRar5(entries, true));
        bool opened = false;
        EXPECT_TRUE(ListAll(false, locked, &opened).empty());
        EXPECT_TRUE(opened);

        const QString plain = Path(QStringLiteral("plain.rar"));
        ziptest::WriteFile(plain, format == 4 ? BuildRar4(entries) : BuildRar5(entries));
        int seen = 0;
        // On the second call ++seen gives 2, and 2 < 2 is false, so the listing stops. seen ends
        // at 2 although three entries exist.
        ListRarArchive(plain, [&](const ArchiveEntry&) { return ++seen < 2; });
        EXPECT_EQ(seen, 2);
    }
    // A file that does not exist reports opened as false, for both listers.
    EXPECT_FALSE(
        ListRarArchive(Path(QStringLiteral("missing.rar")), [](const ArchiveEntry&) { return true; }).opened);
    EXPECT_FALSE(
        ListZipArchive(Path(QStringLiteral("missing.zip")), [](const ArchiveEntry&) { return true; }).opened);
}

} // namespace
