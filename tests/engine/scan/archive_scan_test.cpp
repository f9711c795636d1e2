#include "engine/db/ListingDb.h"
#include "engine/db/SqlValues.h"
#include "engine/run/ListingEngine.h"
#include "engine/scan/DirectoryScan.h"
#include "model/ColumnCatalog.h"
#include "model/Globals.h"
#include "tests/support/rar_test_helpers.h"
#include "tests/support/zip_test_helpers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sqlite3.h>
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

// Each folder inside an archive counts the files directly in it and their sizes, as zipinfo lists them,
// whether the folder has an entry of its own or is only implied by the paths below it.
TEST_F(ArchiveScanTest, FoldersInsideArchivesCountTheirFilesLikeZipinfo) {
    const char* const script = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("p/", b"")
    for i in range(300):
        folder = ["p", "p/q", "p/q/r", "s", "s/t"][i % 5]
        z.writestr("%s/f%d.bin" % (folder, i), b"z" * (i * 7 % 500))
    z.writestr("root.txt", b"12345")
)PY";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString archive = dir.filePath(QStringLiteral("counts.zip"));
    ASSERT_TRUE(ziptest::RunPython(QString::fromUtf8(script), {archive}));
    ArchiveHarness h;
    ASSERT_TRUE(h.Walk(dir.path()));

    std::map<QString, std::pair<int64_t, int64_t>> expected; // folder -> files, bytes
    for (const ziptest::ListedEntry& e : ziptest::ZipinfoVerbose(archive)) {
        if (e.name.endsWith(QLatin1Char('/')))
            continue;
        const qsizetype slash = e.name.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? archive : archive + QLatin1Char('/') + e.name.left(slash);
        expected[folder].first += 1;
        expected[folder].second += static_cast<int64_t>(e.uncompressedSize);
    }
    ASSERT_EQ(expected.size(), 6u);

    StatementPtr s;
    h.engine.m_services.m_pDb->PrepareStatement(s,
                                                QStringLiteral("SELECT Path, FileCount, Size FROM Folders"));
    std::map<QString, std::pair<int64_t, int64_t>> got;
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        const QString path = ColumnText(s.get(), 0);
        if (path.startsWith(archive))
            got[path] = {ColumnInt64(s.get(), 1), ColumnInt64(s.get(), 2)};
    }
    EXPECT_EQ(got, expected);
}
