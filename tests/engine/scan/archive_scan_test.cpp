#include "engine/db/ListingDb.h"
#include "engine/db/SqlValues.h"
#include "engine/run/ListingEngine.h"
#include "engine/scan/DirectoryScan.h"
#include "engine/state/ProblemLog.h"
#include "model/ColumnCatalog.h"
#include "model/Globals.h"
#include "tests/support/rar_test_helpers.h"
#include "tests/support/zip_test_helpers.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sqlite3.h>
#include <vector>
#include <zlib.h>

namespace {

// An engine with its own database that walks one selected path with archives entered as folders.
struct ArchiveHarness {
    ArchiveHarness() {
        if (Globals().m_columns.empty())
            Globals().InitTextTableAndColumns();
        engine.m_services.m_hStopEvent = &stop;
        ListingOptions& o = engine.m_settings.m_options;
        o.m_fileFilter.m_nArchive = o.m_fileFilter.m_nHidden = o.m_fileFilter.m_nReadOnly =
            o.m_fileFilter.m_nCompressed = o.m_fileFilter.m_nSystem = TRI_IGNORED;
        o.m_dirFilter = o.m_fileFilter;
        o.m_bArchivesAsDirs = 1;
        o.m_columnOn.at(COL_CRC32) = 1; // the archive's CRC-32 is stored for its entries
        engine.m_services.m_pDb = std::make_shared<CAmListingDb>();
        engine.m_services.m_pDb->CreateListingSchema(engine.m_settings.m_options,
                                                     engine.m_services.m_hStopEvent);
    }

    bool Walk(const QString& selected) {
        engine.m_settings.m_selection.insert(selected, kSelectionWithSubfolders);
        engine.m_services.m_pDb->PrepareListingStatements();
        return ScanSelection(engine.m_settings, engine.m_services, engine.m_counters);
    }

    struct Row {
        int64_t size = 0;
        FileTime lastWrite = 0;
        QString attributes;
        QByteArray crc;
    };

    std::map<QString, Row> FolderRows() {
        std::map<QString, Row> rows;
        StatementPtr s;
        engine.m_services.m_pDb->PrepareStatement(
            s, QStringLiteral("SELECT Path, LastWriteDate, Attributes FROM Folders"));
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            rows[ColumnText(s.get(), 0)] = {0, ColumnInt64(s.get(), 1), ColumnText(s.get(), 2), {}};
        return rows;
    }

    // "folder path/name" -> row.
    std::map<QString, Row> FileRows() {
        std::map<QString, Row> rows;
        StatementPtr s;
        engine.m_services.m_pDb->PrepareStatement(
            s, QStringLiteral(
                   "SELECT Folders.Path, Files.Name, Files.Size, Files.LastWriteDate, Files.Attributes, "
                   "FileProperties.CRC32 FROM Files JOIN Folders ON Files.FolderId = Folders.Id "
                   "LEFT JOIN FileProperties ON FileProperties.Id = Files.Id"));
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(s.get(), 5));
            rows[ColumnText(s.get(), 0) + QLatin1Char('/') + ColumnText(s.get(), 1)] = {
                ColumnInt64(s.get(), 2), ColumnInt64(s.get(), 3), ColumnText(s.get(), 4),
                QByteArray(blob, sqlite3_column_bytes(s.get(), 5))};
        }
        return rows;
    }

    CAmEvent stop{true, false};
    CAmListingEngine engine;
};

QByteArray BigEndian(uint32_t v) {
    return QByteArray::fromHex(QByteArray::number(v, 16).rightJustified(8, '0'));
}

class ArchiveScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        if (!ziptest::HaveProgram(QStringLiteral("python3")) ||
            !ziptest::HaveProgram(QStringLiteral("zipinfo")))
            GTEST_SKIP() << "python3 or zipinfo missing";
        const char* const script = R"PY(
import sys, zipfile
def make(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, when, attr in entries:
            info = zipfile.ZipInfo(name, date_time=when)
            info.external_attr = attr
            z.writestr(info, data)
make(sys.argv[1], [
    ("a/", b"", (2019, 1, 2, 3, 4, 6), (0o40755 << 16) | 0x10),
    ("a/b.txt", b"bee" * 50, (2020, 5, 6, 7, 8, 10), 0o100644 << 16),
    ("c/d/e.txt", b"deep", (2021, 1, 1, 0, 0, 0), 0o100444 << 16),
    ("../evil.txt", b"stays inside", (2021, 1, 1, 0, 0, 0), 0o100644 << 16),
    ("top.txt", b"top", (2021, 1, 1, 0, 0, 0), 0o100644 << 16),
])
make(sys.argv[2], [("a/b.txt", b"only a file", (2018, 8, 9, 10, 11, 12), 0o100644 << 16)])
)PY";
        ASSERT_TRUE(ziptest::RunPython(QString::fromUtf8(script), {Path("x.zip"), Path("y.zip")}));
        using namespace rartest;
        std::vector<FixtureEntry> rar = {
            {QStringLiteral("dir"), {}, true, 040755, true, 0, 1623764732},
            {QStringLiteral("dir/ro"), "read only", false, 0100444, true, 0, 1623764732},
        };
        ziptest::WriteFile(Path("r.rar"), BuildRar5(rar));
        ziptest::WriteFile(Path("locked.rar"), BuildRar5(rar, true));
    }

    QString Path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    QTemporaryDir m_dir;
};

TEST_F(ArchiveScanTest, EntriesBecomeFolderAndFileRows) {
    ArchiveHarness h;
    ASSERT_TRUE(h.Walk(m_dir.path()));
    const auto folders = h.FolderRows();
    const auto files = h.FileRows();

    const std::set<QString> expectedFolders = {
        m_dir.path(),  Path("x.zip"),   Path("x.zip/a"), Path("x.zip/c"),   Path("x.zip/c/d"),
        Path("y.zip"), Path("y.zip/a"), Path("r.rar"),   Path("r.rar/dir"), Path("locked.rar")};
    std::set<QString> gotFolders;
    for (const auto& [path, row] : folders)
        gotFolders.insert(path);
    EXPECT_EQ(gotFolders, expectedFolders);

    // Sizes and CRC-32 as zipinfo lists them, the CRC stored big-endian.
    std::map<QString, ziptest::ListedEntry> listed;
    for (const ziptest::ListedEntry& e : ziptest::ZipinfoVerbose(Path("x.zip")))
        listed[e.name] = e;
    const std::map<QString, QString> zipFiles = {{"x.zip/a/b.txt", "a/b.txt"},
                                                 {"x.zip/c/d/e.txt", "c/d/e.txt"},
                                                 {"x.zip/evil.txt", "../evil.txt"},
                                                 {"x.zip/top.txt", "top.txt"}};
    for (const auto& [path, name] : zipFiles) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(files.count(m_dir.filePath(path)), 1u);
        const ArchiveHarness::Row& row = files.at(m_dir.filePath(path));
        EXPECT_EQ(uint64_t(row.size), listed.at(name).uncompressedSize);
        EXPECT_EQ(row.crc, BigEndian(listed.at(name).crc32));
        EXPECT_EQ(ziptest::FormatLocalLikeZipinfo(row.lastWrite), listed.at(name).dosTime);
    }
    EXPECT_EQ(files.at(Path("x.zip/c/d/e.txt")).attributes, QStringLiteral("r----"));
    EXPECT_EQ(files.at(Path("y.zip/a/b.txt")).size, 11);
    EXPECT_EQ(files.at(Path("r.rar/dir/ro")).attributes, QStringLiteral("r----"));
    EXPECT_EQ(files.at(Path("r.rar/dir/ro")).crc,
              BigEndian(uint32_t(crc32(0, reinterpret_cast<const Bytef*>("read only"), 9))));
    EXPECT_EQ(files.size(), 6u); // nothing else: no row for the archives themselves, none outside
    // An archive is never read as a folder of the file system, so that gives no problem line.
    for (const QString& line : h.engine.m_services.m_problems.FirstLines(100))
        EXPECT_FALSE(line.contains(QStringLiteral("Not a directory"))) << line.toStdString();

    // A folder with an entry of its own takes that entry's time; one without takes its first file's.
    EXPECT_EQ(ziptest::FormatLocalLikeZipinfo(folders.at(Path("x.zip/a")).lastWrite),
              listed.at("a/").dosTime);
    EXPECT_EQ(ziptest::FormatLocalLikeZipinfo(folders.at(Path("y.zip/a")).lastWrite),
              ziptest::ZipinfoVerbose(Path("y.zip")).at(0).dosTime);
}

TEST_F(ArchiveScanTest, ArchivesAreFilesUnlessEnteredOrSelected) {
    {
        ArchiveHarness h;
        h.engine.m_settings.m_options.m_bArchivesAsDirs = 0;
        ASSERT_TRUE(h.Walk(m_dir.path()));
        const auto files = h.FileRows();
        EXPECT_EQ(files.count(Path("x.zip")), 1u);
        EXPECT_EQ(h.FolderRows().count(Path("x.zip/a")), 0u);
    }
    {
        // A selected archive is listed by its contents whatever the option says.
        ArchiveHarness h;
        h.engine.m_settings.m_options.m_bArchivesAsDirs = 0;
        ASSERT_TRUE(h.Walk(Path("x.zip")));
        const auto files = h.FileRows();
        EXPECT_EQ(files.count(Path("x.zip/a/b.txt")), 1u);
        EXPECT_EQ(files.count(Path("x.zip/top.txt")), 1u);
    }
    // A selected archive is no folder that could not be read: its contents come from the archive.
    for (const char* selected : {"x.zip", "r.rar"}) {
        SCOPED_TRACE(selected);
        ArchiveHarness h;
        h.engine.m_settings.m_options.m_bArchivesAsDirs = 0;
        ASSERT_TRUE(h.Walk(Path(selected)));
        EXPECT_FALSE(h.FileRows().empty());
        EXPECT_EQ(h.engine.m_services.m_problems.UnreadCount(), 0);
        EXPECT_TRUE(h.engine.m_services.m_problems.IsEmpty())
            << h.engine.m_services.m_problems.FirstLines(5).join(u'\n').toStdString();
    }
}

} // namespace

namespace {

using FolderCounts = std::map<QString, std::pair<int64_t, int64_t>>; // folder -> files, bytes

// The files directly in each folder of an archive and their bytes, as a tool lists the entries; every
// folder a name implies is there, the archive's own path standing for its top.
FolderCounts FolderCountsOf(const QString& archive, const std::vector<ziptest::ListedEntry>& listed) {
    FolderCounts counts;
    counts[archive];
    for (const ziptest::ListedEntry& e : listed) {
        const bool folder = e.name.endsWith(QLatin1Char('/'));
        QStringList segments = (folder ? e.name.chopped(1) : e.name).split(QLatin1Char('/'));
        if (!folder)
            segments.removeLast();
        QString path = archive;
        for (const QString& segment : segments) {
            path += QLatin1Char('/') + segment;
            counts[path];
        }
        if (!folder) {
            counts[path].first += 1;
            counts[path].second += static_cast<int64_t>(e.uncompressedSize);
        }
    }
    return counts;
}

// The folder rows of a listing inside an archive, the archive's own included.
FolderCounts FolderCountsListed(ArchiveHarness& h, const QString& archive) {
    StatementPtr s;
    h.engine.m_services.m_pDb->PrepareStatement(s,
                                                QStringLiteral("SELECT Path, FileCount, Size FROM Folders"));
    FolderCounts got;
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        const QString path = ColumnText(s.get(), 0);
        if (path.startsWith(archive))
            got[path] = {ColumnInt64(s.get(), 1), ColumnInt64(s.get(), 2)};
    }
    return got;
}

} // namespace

// Each folder inside an archive counts the files directly in it and their sizes, as the tools that read the
// archive list them, whether the folder has an entry of its own or is only implied by the paths below it:
// zipinfo for '/' names, bsdtar for the '\' names of an archive made on MS-DOS or Windows.
TEST_F(ArchiveScanTest, FoldersInsideArchivesCountTheirFilesLikeTheTools) {
    const char* const script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("p/", b"")
    for i in range(300):
        folder = ["p", "p/q", "p/q/r", "s", "s/t"][i % 5]
        z.writestr("%s/f%d.bin" % (folder, i), b"z" * (i * 7 % 500))
    z.writestr("root.txt", b"12345")
    # MS-DOS and Windows names: backslashes separate folders.
    with zipfile.ZipFile(sys.argv[2], "w") as w:
        for name, data in [("arc\\test", b"test"), ("arc\\sub\\x.txt", b"deeper"), ("arc\\empty\\", b""),
                           ("top.txt", b"top")]:
            info = zipfile.ZipInfo(name)
            info.create_system = 0
            w.writestr(info, data)
)PY";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString slashes = dir.filePath(QStringLiteral("counts.zip"));
    const QString backslashes = dir.filePath(QStringLiteral("windows.zip"));
    ASSERT_TRUE(ziptest::RunPython(QString::fromUtf8(script), {slashes, backslashes}));
    ArchiveHarness h;
    ASSERT_TRUE(h.Walk(dir.path()));

    const FolderCounts fromZipinfo = FolderCountsOf(slashes, ziptest::ZipinfoVerbose(slashes));
    ASSERT_EQ(fromZipinfo.size(), 6u);
    EXPECT_EQ(FolderCountsListed(h, slashes), fromZipinfo);
    const std::vector<ziptest::ListedEntry> bsdtar = ziptest::BsdtarVerbose(backslashes);
    ASSERT_EQ(bsdtar.size(), 4u) << "bsdtar is needed";
    const FolderCounts fromBsdtar = FolderCountsOf(backslashes, bsdtar);
    ASSERT_EQ(fromBsdtar.size(), 4u); // the archive, arc, arc/sub, arc/empty
    EXPECT_EQ(FolderCountsListed(h, backslashes), fromBsdtar);
}

namespace {

// The paths of the file rows under folder, with their names; an entry stored twice is two rows.
std::vector<QString> FilePathsUnder(ArchiveHarness& h, const QString& folder) {
    std::vector<QString> paths;
    StatementPtr s;
    h.engine.m_services.m_pDb->PrepareStatement(
        s, QStringLiteral("SELECT Folders.Path, Files.Name FROM Files JOIN Folders ON Files.FolderId = "
                          "Folders.Id"));
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        const QString path = ColumnText(s.get(), 0) + QLatin1Char('/') + ColumnText(s.get(), 1);
        if (path.startsWith(folder + QLatin1Char('/')))
            paths.push_back(path.mid(folder.size() + 1));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// What a listing of the folder holding one archive gives: the entry rows and the problem lines.
struct DamageResult {
    std::vector<QString> entries; // paths inside the archive
    std::vector<CAmProblemLog::Entry> problems;
    int unread = 0;
};

DamageResult ListFolderOf(const QString& archive) {
    ArchiveHarness h;
    const QString folder = archive.left(archive.lastIndexOf(QLatin1Char('/')));
    EXPECT_TRUE(h.Walk(folder));
    return {FilePathsUnder(h, archive), h.engine.m_services.m_problems.Entries(),
            h.engine.m_services.m_problems.UnreadCount()};
}

// A tool's listing of an archive: its exit status and how many files it lists.
struct ToolListing {
    int code = -1;
    int files = -1;
};

// `unzip -l`: the count of its last line ("  SIZE   N files"), when it gets that far.
ToolListing UnzipList(const QString& archive) {
    ToolListing listing;
    const QString out = QString::fromUtf8(ziptest::RunProgram(
        QStringLiteral("unzip"), {QStringLiteral("-l"), archive}, QString(), &listing.code));
    const QStringList words =
        out.trimmed().section(QLatin1Char('\n'), -1).simplified().split(QLatin1Char(' '));
    if (words.size() == 3 && words[2].startsWith(QLatin1String("file")))
        listing.files = words[1].toInt();
    return listing;
}

// `7z l -slt`: the number of "Path = " blocks after the archive's own.
ToolListing SevenZipList(const QString& archive) {
    ToolListing listing;
    const QByteArray out = ziptest::RunProgram(
        QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p-"), archive},
        QString(), &listing.code);
    const qsizetype entries = out.indexOf("----------\n");
    listing.files = entries < 0 ? 0 : int(out.mid(entries).count("\nPath = "));
    return listing;
}

struct DamageCase {
    const char* name;    // the archive's file name; its folder has the name without the extension
    int entries;         // rows expected; -1: fewer than the archive holds, at least one
    const char* problem; // part of the reason given, or nullptr for none
    bool likeTool;       // the tool, though it may complain, lists the same number of entries
    bool missing = true; // the problem left entries unlisted (else it is only noted)
};

// Every header that unzip or 7z lists is listed, or the archive is reported as not read in full; the
// entries read before the damage stay listed.
void ExpectDamageCase(const DamageCase& c, const QString& archive, int intact, const ToolListing& tool) {
    SCOPED_TRACE(c.name);
    const DamageResult got = ListFolderOf(archive);
    if (c.entries >= 0)
        EXPECT_EQ(int(got.entries.size()), c.entries);
    else
        EXPECT_TRUE(!got.entries.empty() && int(got.entries.size()) < intact) << got.entries.size();
    if (c.problem == nullptr) {
        EXPECT_TRUE(got.problems.empty()) << CAmProblemLog::Line(got.problems.at(0)).toStdString();
        EXPECT_EQ(got.unread, 0);
    } else {
        ASSERT_EQ(got.problems.size(), 1u);
        const CAmProblemLog::Entry& problem = got.problems[0];
        EXPECT_EQ(problem.path, archive);
        EXPECT_EQ(problem.step, QStringLiteral("reading the archive"));
        EXPECT_TRUE(problem.reason.contains(QLatin1String(c.problem))) << problem.reason.toStdString();
        EXPECT_EQ(problem.unread, c.missing);
        EXPECT_EQ(got.unread, c.missing ? 1 : 0);
        // The tool does not list every entry without a word either.
        EXPECT_TRUE(tool.code != 0 || tool.files != int(got.entries.size())) << tool.code;
    }
    if (c.likeTool && tool.code >= 0) {
        EXPECT_EQ(int(got.entries.size()), tool.files) << tool.code;
    }
}

// An entry's access time, which only its local header holds (as Info-ZIP writes them), is read when the
// listing lists, sorts or filters by the access or creation time, and left at the modification time
// without the local header's read otherwise.
TEST(ArchiveTimes, LocalHeadersAreReadOnlyWhenTheirTimesAreUsed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!ziptest::HaveProgram(QStringLiteral("python3")))
        GTEST_SKIP() << "python3 missing";
    const char* const script = R"PY(
import struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    info = zipfile.ZipInfo("f.txt", date_time=(2024, 5, 6, 7, 8, 10))
    info.extra = struct.pack("<HHBII", 0x5455, 9, 3, 1700000000, 1710000000)
    z.writestr(info, b"x")
)PY";
    const QString archive = dir.filePath(QStringLiteral("t.zip"));
    ASSERT_TRUE(ziptest::RunPython(QString::fromUtf8(script), {archive}));
    constexpr FileTime kSecond = 10000000;
    constexpr FileTime kModified = 116444736000000000 + 1700000000 * kSecond;
    constexpr FileTime kAccessed = 116444736000000000 + 1710000000 * kSecond;
    const struct {
        const char* label;
        std::function<void(ListingOptions&)> set;
        FileTime accessed;
    } rows[] = {
        {"no time column", [](ListingOptions&) {}, kModified},
        {"last write column", [](ListingOptions& o) { o.m_columnOn.at(COL_LAST_WRITE_DATE) = 1; }, kModified},
        {"access column", [](ListingOptions& o) { o.m_columnOn.at(COL_LAST_ACCESS_DATE) = 1; }, kAccessed},
        {"creation column", [](ListingOptions& o) { o.m_columnOn.at(COL_CREATION_DATE) = 1; }, kAccessed},
        {"sorted by access", [](ListingOptions& o) { o.m_nFileSort[1] = COL_LAST_ACCESS_DATE; }, kAccessed},
        {"filtered by access",
         [](ListingOptions& o) {
             o.m_fileFilter.m_nDateKind = 2;
             o.m_fileFilter.m_bAfter = 1;
             o.m_fileFilter.m_ftAfter = kModified;
         },
         kAccessed},
        {"filtered by last write",
         [](ListingOptions& o) {
             o.m_fileFilter.m_nDateKind = 1;
             o.m_fileFilter.m_bBefore = 1;
             o.m_fileFilter.m_ftBefore = kAccessed;
         },
         kModified},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ArchiveHarness h;
        row.set(h.engine.m_settings.m_options);
        ASSERT_TRUE(h.Walk(archive));
        StatementPtr s;
        h.engine.m_services.m_pDb->PrepareStatement(
            s, QStringLiteral("SELECT LastWriteDate, LastAccessDate FROM Files WHERE Name = 'f.txt'"));
        ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
        EXPECT_EQ(ColumnInt64(s.get(), 0), kModified);
        EXPECT_EQ(ColumnInt64(s.get(), 1), row.accessed);
    }
}

TEST(ArchiveDamage, DamagedZipArchivesAreReportedAndKeepWhatWasRead) {
    if (!ziptest::HaveProgram(QStringLiteral("python3")) || !ziptest::HaveProgram(QStringLiteral("unzip")))
        GTEST_SKIP() << "python3 or unzip missing";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const char* const script = R"PY(
import os, struct, sys, warnings, zipfile
warnings.simplefilter("ignore")
out = sys.argv[1]
def put(name, data):
    os.makedirs(os.path.join(out, name), exist_ok=True)
    open(os.path.join(out, name, name + ".zip"), "wb").write(data)
tmp = os.path.join(out, "base.tmp")
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(200):
        z.writestr("d%d/f%03d.txt" % (i % 7, i), b"entry %d " % i * (i % 13 + 1))
base = open(tmp, "rb").read()
os.remove(tmp)
end = len(base) - 22
cdoff = struct.unpack_from("<I", base, end + 16)[0]
heads, at = [], cdoff
while base[at:at + 4] == b"PK\x01\x02":
    heads.append(at)
    n, e, c = struct.unpack_from("<HHH", base, at + 28)
    at += 46 + n + e + c
assert len(heads) == 200
def patched(at, fmt, *values):
    b = bytearray(base)
    struct.pack_into(fmt, b, at, *values)
    return bytes(b)
put("intact", base)
put("half", base[:len(base) // 2])
put("endonly", base[end:])
put("badcount", patched(end + 10, "<H", 199))
put("badoffset", patched(end + 16, "<I", cdoff + 7))
put("empty", b"")
put("cdsig", patched(heads[100], "<I", 0x02014B51))
put("cdname", patched(heads[50] + 28, "<H", 900))
put("fewer", patched(end + 8, "<HH", 150, 150))
put("emptyarchive", b"PK\x05\x06" + bytes(18))
os.makedirs(os.path.join(out, "dupes"))
with zipfile.ZipFile(os.path.join(out, "dupes", "dupes.zip"), "w") as z:
    for name, data in [("dup", b"first"), ("a.txt", b"a"), ("dup", b"second!"), ("", b"nameless"), ("..", b"up")]:
        z.writestr(zipfile.ZipInfo(name), data)
)PY";
    ASSERT_TRUE(ziptest::RunPython(QString::fromUtf8(script), {dir.path()}));
    const DamageCase cases[] = {
        {"intact", 200, nullptr, true},
        {"half", 0, "no end-of-central-directory record", false},
        {"endonly", 0, "only an end-of-central-directory record, which counts 200 entries", false},
        {"badcount", 0, "end-of-central-directory record is damaged", false},
        // The directory's offset 7 bytes too large: read where it ends, as unzip reads it (with a warning).
        {"badoffset", 200, "starts at offset", true, false},
        {"empty", 0, "the file is empty", false},
        {"cdsig", 100, "100 of the 200 entries read", false},
        {"cdname", -1, "of the 200 entries read", false},
        {"fewer", 150, "more than the 150 entries its end record counts", false},
        {"emptyarchive", 0, nullptr, false}, // a whole archive without entries: unzip warns
    };
    for (const DamageCase& c : cases) {
        const QString archive = dir.filePath(QStringLiteral("%1/%1.zip").arg(QLatin1String(c.name)));
        ExpectDamageCase(c, archive, 200, UnzipList(archive));
    }

    // The first 100 headers of the central directory are the ones listed before the damage.
    std::vector<QString> first;
    for (int i = 0; i < 100; ++i)
        first.push_back(QStringLiteral("d%1/f%2.txt").arg(i % 7).arg(i, 3, 10, QLatin1Char('0')));
    std::sort(first.begin(), first.end());
    EXPECT_EQ(ListFolderOf(dir.filePath(QStringLiteral("cdsig/cdsig.zip"))).entries, first);

    // A folder holds a name once: of a name stored twice the later entry is listed, and the name is
    // reported. Empty and ".." names are listed at the top under a name that is no path (both the same
    // one, so the later is listed). Listed and reported, they are the five entries unzip lists.
    const QString dupes = dir.filePath(QStringLiteral("dupes/dupes.zip"));
    ArchiveHarness h;
    ASSERT_TRUE(h.Walk(dir.filePath(QStringLiteral("dupes"))));
    const QString nameless = QString(QChar(0xFFFD));
    EXPECT_EQ(FilePathsUnder(h, dupes),
              (std::vector<QString>{QStringLiteral("a.txt"), QStringLiteral("dup"), nameless}));
    const auto files = h.FileRows();
    EXPECT_EQ(files.at(dupes + QStringLiteral("/dup")).size, 7);
    EXPECT_EQ(files.at(dupes + QLatin1Char('/') + nameless).size, 2);
    QStringList lines;
    for (const CAmProblemLog::Entry& problem : h.engine.m_services.m_problems.Entries())
        lines << CAmProblemLog::Line(problem);
    const QString repeated = QStringLiteral(
        ": reading the archive: stored more than once in the archive: only the last is listed");
    EXPECT_EQ(lines, (QStringList{dupes + QStringLiteral("/dup") + repeated,
                                  dupes + QLatin1Char('/') + nameless + repeated}));
    EXPECT_EQ(h.engine.m_services.m_problems.UnreadCount(), 0);
    const ToolListing unzip = UnzipList(dupes);
    EXPECT_EQ(unzip.code, 0);
    EXPECT_EQ(unzip.files, int(files.size()) + lines.size());
}

// The names `unzip -l` lists, sorted; exitCode gets its status.
std::vector<QString> UnzipNames(const QString& archive, int* exitCode) {
    const QString out = QString::fromUtf8(
        ziptest::RunProgram(QStringLiteral("unzip"), {QStringLiteral("-l"), archive}, QString(), exitCode));
    // "  length  date time   name" lines; an error line among them ends nothing.
    static const QRegularExpression entry(QStringLiteral("^\\s*\\d+\\s+\\S+\\s+\\d\\d:\\d\\d\\s+(.+)$"));
    std::vector<QString> names;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            names.push_back(match.captured(1));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Archives written by zip that unzip lists in full with a warning are listed in full too: a program stub
// put in front without adjusting the offsets, an end record whose directory offset points 7 or 16 bytes
// too far. What was off is noted without counting the archive as not read; an entry count larger than
// the directory holds leaves entries missing and is counted.
TEST(ArchiveDamage, ZipsThatUnzipReadsWithAWarningAreListedInFull) {
    for (const char* tool : {"python3", "zip", "unzip"})
        if (!ziptest::HaveProgram(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " missing";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const char* const script = R"PY(
import os, struct, subprocess, sys
out = sys.argv[1]
src = os.path.join(out, "src")
for i in range(11):
    path = os.path.join(src, "d%d" % (i % 3), "f%02d.txt" % i)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(b"entry %d " % i * (i + 1))
subprocess.run(["zip", "-q", "-D", "-r", os.path.join(out, "x.zip"), "."], cwd=src, check=True)
base = open(os.path.join(out, "x.zip"), "rb").read()
end = base.rindex(b"PK\x05\x06")
cdoff = struct.unpack_from("<I", base, end + 16)[0]
def put(name, data):
    os.makedirs(os.path.join(out, name))
    open(os.path.join(out, name, name + ".zip"), "wb").write(data)
def patched(at, fmt, *values):
    b = bytearray(base)
    struct.pack_into(fmt, b, at, *values)
    return bytes(b)
stub = bytes(range(256)) * 7
put("whole", base)
put("sfx", stub + base)
put("off7", patched(end + 16, "<I", cdoff + 7))
put("off16", patched(end + 16, "<I", cdoff + 16))
put("sfxoff7", stub + patched(end + 16, "<I", cdoff + 7))
put("claims26", patched(end + 8, "<HH", 26, 26))
os.makedirs(os.path.join(out, "adjusted"))
open(os.path.join(out, "adjusted", "adjusted.zip"), "wb").write(stub + base)
subprocess.run(["zip", "-q", "-A", os.path.join(out, "adjusted", "adjusted.zip")], check=True)
)PY";
    ASSERT_TRUE(ziptest::RunPython(QString::fromUtf8(script), {dir.path()}));
    const struct {
        const char* name;
        int unzipStatus;     // 1: a warning, 2: an error it reads past, 3: entries missing
        const char* problem; // part of the reason noted, or nullptr for none
        bool missing;
    } cases[] = {
        {"whole", 0, nullptr, false},
        {"adjusted", 0, nullptr, false}, // zip -A adjusted the offsets for the stub
        {"sfx", 1, "starts at offset", false},
        {"off7", 2, "starts at offset", false},
        {"off16", 2, "starts at offset", false},
        {"sfxoff7", 1, "starts at offset", false},
        {"claims26", 3, "11 of the 26 entries read", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QStringLiteral("%1/%1.zip").arg(QLatin1String(c.name)));
        int status = -1;
        std::vector<QString> expected = UnzipNames(archive, &status);
        EXPECT_EQ(status, c.unzipStatus);
        // unzip lists the folders too; the rows hold the files.
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [](const QString& name) { return name.endsWith(QLatin1Char('/')); }),
                       expected.end());
        ASSERT_EQ(expected.size(), 11u);
        const DamageResult got = ListFolderOf(archive);
        EXPECT_EQ(got.entries, expected);
        if (c.problem == nullptr) {
            EXPECT_TRUE(got.problems.empty()) << CAmProblemLog::Line(got.problems.at(0)).toStdString();
            continue;
        }
        ASSERT_EQ(got.problems.size(), 1u);
        EXPECT_EQ(got.problems[0].path, archive);
        EXPECT_TRUE(got.problems[0].reason.contains(QLatin1String(c.problem)))
            << got.problems[0].reason.toStdString();
        EXPECT_EQ(got.problems[0].unread, c.missing);
        EXPECT_EQ(got.unread, c.missing ? 1 : 0);
    }
}

TEST(ArchiveDamage, DamagedRarArchivesAreReportedAndKeepWhatWasRead) {
    using namespace rartest;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back({QStringLiteral("r/f%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                           QByteArray("rar entry ").repeated(i + 1)});
    const bool have7z = ziptest::HaveProgram(QStringLiteral("7z"));
    for (const int format : {4, 5}) {
        const QByteArray whole = format == 4 ? BuildRar4(entries) : BuildRar5(entries);
        // A byte of the eleventh name changed: its header fails its CRC.
        QByteArray badHeader = whole;
        const qsizetype name = whole.indexOf("f10.txt");
        ASSERT_GT(name, 0);
        badHeader[name + 3] = 'X';
        struct RarCase {
            DamageCase expected;
            QByteArray data;
        };
        std::vector<RarCase> cases = {
            {{"intact", 20, nullptr, true}, whole},
            {{"half", -1, "cut short", true}, whole.left(whole.size() / 2)},
            {{"header", 10, "is damaged or cut short: the entries from there on", true}, badHeader},
            {{"empty", 0, "no RAR signature", true}, QByteArray()},
        };
        if (format == 5) {
            // Without its end header (CRC, size 3, type 5, flags, end flags); RAR 4 archives of old
            // versions end without an end block, so there that is no damage.
            ASSERT_EQ(int(whole.at(whole.size() - 3)), 5);
            cases.push_back(
                {{"noend", 20, "before its end-of-archive header", true}, whole.left(whole.size() - 8)});
        }
        for (const RarCase& c : cases) {
            SCOPED_TRACE(format);
            const QString name = QStringLiteral("%1-%2").arg(QLatin1String(c.expected.name)).arg(format);
            QDir(dir.path()).mkdir(name);
            const QString archive = dir.filePath(name + QLatin1Char('/') + name + QStringLiteral(".rar"));
            ziptest::WriteFile(archive, c.data);
            ExpectDamageCase(c.expected, archive, 20, have7z ? SevenZipList(archive) : ToolListing{});
        }
    }
}

} // namespace
