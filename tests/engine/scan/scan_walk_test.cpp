#include "engine/db/ListingDb.h"
#include "engine/db/SqlValues.h"
#include "engine/run/ListingEngine.h"
#include "engine/scan/DirectoryScan.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"
#include "tests/support/scan_engine_helpers.h"
#include "tests/support/scan_fixture_helpers.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <unistd.h>

namespace {

constexpr int64_t kDay = 86400;

// An engine with its own database, statements prepared, ready for one walk.
struct ScanHarness {
    ScanHarness() {
        PrepareScanEngine(engine, stop, engine.m_counters.m_ftListingTime);
    } // the engine's own listing time

    bool Walk() {
        engine.m_services.m_pDb->PrepareListingStatements();
        engine.m_counters.m_nFilesTotal = engine.m_counters.m_nFoldersTotal = 0;
        engine.m_counters.m_nBytesTotal = 0;
        engine.m_counters.m_nMaxDisplayDepth = 0;
        return ScanSelection(engine.m_settings, engine.m_services, engine.m_counters);
    }

    struct FileRow {
        uint64_t size;
        FileTime lastWrite;
        bool operator==(const FileRow&) const = default;
    };

    // (folder path, name) as bytes -> size and mtime of every Files row.
    std::map<std::pair<std::string, std::string>, FileRow> Files() {
        std::map<std::pair<std::string, std::string>, FileRow> rows;
        StatementPtr s;
        engine.m_services.m_pDb->PrepareStatement(
            s, QStringLiteral("SELECT Folders.Path, Files.Name, Files.Size, "
                              "Files.LastWriteDate FROM Files JOIN Folders "
                              "ON Files.FolderId = Folders.Id"));
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            rows[{EncodeFileName(ColumnText(s.get(), 0)), EncodeFileName(ColumnText(s.get(), 1))}] = {
                static_cast<uint64_t>(ColumnInt64(s.get(), 2)), ColumnInt64(s.get(), 3)};
        return rows;
    }

    CAmEvent stop{true, false};
    CAmListingEngine engine;
};

// One filter setting of the table: how the engine is set, and the same selection as find predicates.
struct FilterCase {
    const char* what;
    void (*apply)(ListingOptions&, FileTime start);
    std::vector<std::string> predicate; // for entries that are not folders
    int maxDepth;                       // recursion limit, -1 for none
    bool linksAsFolders;
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The parent folder and name of a relative path ("" for the root).
std::pair<std::string, std::string> SplitRel(const std::string& rel) {
    const size_t slash = rel.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), rel};
    return {rel.substr(0, slash), rel.substr(slash + 1)};
}

// The folder a relative path leads to through its links, relative to root (itself when it cannot be
// resolved, as beyond PATH_MAX, where the fixture has no links).
std::string RealRel(const std::string& root, const std::string& rel) {
    if (rel.empty())
        return rel;
    char* real = realpath((root + "/" + rel).c_str(), nullptr);
    if (!real)
        return rel;
    std::string resolved = real;
    free(real);
    char* realRoot = realpath(root.c_str(), nullptr);
    const std::string top = realRoot ? realRoot : root;
    free(realRoot);
    if (resolved == top)
        return std::string();
    return resolved.rfind(top + "/", 0) == 0 ? resolved.substr(top.size() + 1) : rel;
}

// What find says the scan must record: folder paths, and files with size and mtime. Every entry that is
// no folder to enter is listed as the entry it is (find -printf without -L: a link's own size and time).
// With directory links entered, the folders are those find -L walks (it leaves out the links that lead
// back into a folder above, which are then listed as links) and each holds the entries of the folder it
// leads to.
void Expected(const std::string& root, const FilterCase& c, std::set<std::string>& folders,
              std::map<std::pair<std::string, std::string>, ScanHarness::FileRow>& files) {
    std::vector<std::string> depth;
    if (c.maxDepth >= 0)
        depth = {"-maxdepth", std::to_string(c.maxDepth + 1)};
    std::vector<std::string> select = {"("};
    select = Concat(select, {"-type", "d", "-o"});
    select = Concat(select, c.predicate.empty() ? std::vector<std::string>{"-true"} : c.predicate);
    select.push_back(")");
    const auto own = RunFind(root, false, depth);
    const auto ownPassing = RunFind(root, false, Concat(depth, select));
    std::set<std::string> walked; // relative folder paths, "" for the root
    walked.insert(std::string());
    for (const auto& [rel, row] : own)
        if (row.type == 'd' && (c.maxDepth < 0 || row.depth <= c.maxDepth))
            walked.insert(rel);
    if (c.linksAsFolders) {
        EXPECT_LT(c.maxDepth, 0) << "links are followed without a recursion limit here";
        // find -L gives up beyond PATH_MAX ("File name too long"); there are no links down there, so
        // find without -L tells the same.
        for (const auto& [rel, row] : RunFind(root, true))
            if (row.type == 'd')
                walked.insert(rel);
    }
    // The entries of each folder as find without -L reports them.
    std::map<std::string, std::vector<std::pair<std::string, FindRow>>> byFolder;
    for (const auto& [rel, row] : own) {
        const auto [folder, name] = SplitRel(rel);
        byFolder[folder].emplace_back(name, row);
    }
    for (const std::string& folder : walked) {
        const std::string path = folder.empty() ? root : root + "/" + folder;
        folders.insert(path);
        const std::string real = c.linksAsFolders ? RealRel(root, folder) : folder;
        for (const auto& [name, row] : byFolder[real]) {
            const std::string rel = folder.empty() ? name : folder + "/" + name;
            const std::string realRel = real.empty() ? name : real + "/" + name;
            const bool leadsToFolder = row.type == 'd' || (c.linksAsFolders && row.type == 'l' &&
                                                           row.targetType == 'd' && walked.count(rel));
            if (leadsToFolder || !ownPassing.count(realRel))
                continue;
            files[{path, name}] = {row.size, row.lastWrite};
        }
    }
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes)
        out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
    return out.size() > 120 ? "..." + out.substr(out.size() - 117) : out;
}

} // namespace

// The scan's rows equal what GNU find reports for names, sizes and modification times, for each
// filter setting of the table.
TEST(DirectoryScan, RowsEqualFindUnderEachFilter) {
    const FileTime start = FileTimeFromUnixSeconds(FileTimeToUnixSeconds(CurrentFileTime()));
    const int64_t startSeconds = FileTimeToUnixSeconds(start);
    ScanFixture fx;
    fx.BuildStandardTree(start);
    const std::string older = '@' + std::to_string(startSeconds - kDay);
    const std::string newer = '@' + std::to_string(startSeconds - 2 * kDay);
    const FilterCase cases[] = {
        {"no filter", [](ListingOptions&, FileTime) {}, {}, -1, false},
        {"links as folders", [](ListingOptions& o, FileTime) { o.m_bDirLinksAsDirs = 1; }, {}, -1, true},
        {"include *.txt",
         [](ListingOptions& o, FileTime) { o.m_fileFilter.m_strInclude = QStringLiteral(" *.txt "); },
         {"-iname", "*.txt"},
         -1,
         false},
        {"exclude *.TXT;*.doc",
         [](ListingOptions& o, FileTime) { o.m_fileFilter.m_strExclude = QStringLiteral("*.TXT; *.doc"); },
         {"!", "(", "-iname", "*.txt", "-o", "-iname", "*.doc", ")"},
         -1,
         false},
        {"more than 10 KB",
         [](ListingOptions& o, FileTime) {
             o.m_fileFilter.m_bSizeMore = 1;
             o.m_fileFilter.m_nSizeMore = 10;
             o.m_fileFilter.m_nSizeUnit = 1;
         },
         {"-size", "+10240c"},
         -1,
         false},
        {"less than 10 KB",
         [](ListingOptions& o, FileTime) {
             o.m_fileFilter.m_bSizeLess = 1;
             o.m_fileFilter.m_nSizeLess = 10;
             o.m_fileFilter.m_nSizeUnit = 1;
         },
         {"-size", "-10240c"},
         -1,
         false},
        {"older than 1 day",
         [](ListingOptions& o, FileTime) {
             o.m_fileFilter.m_nDateKind = 1;
             o.m_fileFilter.m_bOlderThan = 1;
             o.m_fileFilter.m_nOlderThan = 1;
             o.m_fileFilter.m_nAgeUnit = 3;
         },
         {"!", "-newermt", older},
         -1,
         false},
        {"newer than 1 day",
         [](ListingOptions& o, FileTime) {
             o.m_fileFilter.m_nDateKind = 1;
             o.m_fileFilter.m_bNewerThan = 1;
             o.m_fileFilter.m_nNewerThan = 1;
             o.m_fileFilter.m_nAgeUnit = 3;
         },
         {"-newermt", newer},
         -1,
         false},
        {"hidden",
         [](ListingOptions& o, FileTime) { o.m_fileFilter.m_nHidden = TRI_SET; },
         {"-name", ".*"},
         -1,
         false},
        {"not hidden",
         [](ListingOptions& o, FileTime) { o.m_fileFilter.m_nHidden = TRI_CLEAR; },
         {"!", "-name", ".*"},
         -1,
         false},
        {"system",
         [](ListingOptions& o, FileTime) { o.m_fileFilter.m_nSystem = TRI_SET; },
         {"(", "-type", "p", "-o", "-type", "s", "-o", "-type", "b", "-o", "-type", "c", ")"},
         -1,
         false},
        {"recursion limit 0",
         [](ListingOptions& o, FileTime) {
             o.m_bLimitRecursion = 1;
             o.m_nRecursionLevel = 0;
         },
         {},
         0,
         false},
        {"recursion limit 1",
         [](ListingOptions& o, FileTime) {
             o.m_bLimitRecursion = 1;
             o.m_nRecursionLevel = 1;
         },
         {},
         1,
         false},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScanHarness h;
        h.engine.m_counters.m_ftListingTime = start;
        c.apply(h.engine.m_settings.m_options, start);
        h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
        ASSERT_TRUE(h.Walk());

        std::set<std::string> folders;
        std::map<std::pair<std::string, std::string>, ScanHarness::FileRow> files;
        Expected(fx.Root(), c, folders, files);
        const auto gotFolders = StoredFolderPaths(*h.engine.m_services.m_pDb);
        const auto gotFiles = h.Files();
        for (const std::string& f : folders)
            EXPECT_TRUE(gotFolders.count(f)) << "missing folder " << Printable(f);
        for (const std::string& f : gotFolders)
            EXPECT_TRUE(folders.count(f)) << "extra folder " << Printable(f);
        for (const auto& [key, row] : files) {
            const auto got = gotFiles.find(key);
            if (got == gotFiles.end()) {
                ADD_FAILURE() << "missing file " << Printable(key.first + "/" + key.second);
                continue;
            }
            EXPECT_EQ(got->second.size, row.size) << Printable(key.second);
            EXPECT_EQ(got->second.lastWrite, row.lastWrite) << Printable(key.second);
        }
        for (const auto& [key, row] : gotFiles)
            EXPECT_TRUE(files.count(key)) << "extra file " << Printable(key.first + "/" + key.second);
        uint64_t bytes = 0;
        for (const auto& [key, row] : files)
            bytes += row.size;
        EXPECT_EQ(h.engine.m_counters.m_nFilesTotal, files.size());
        EXPECT_EQ(h.engine.m_counters.m_nFoldersTotal, folders.size());
        EXPECT_EQ(h.engine.m_counters.m_nBytesTotal, bytes);
    }
}

// A file the database cannot take (here: the database reached its page limit) is reported with SQLite's
// reason and left out of the run's totals. (Without a rollback journal the database is not usable after
// such a failure; the run reports it instead of counting the file as listed.)
TEST(DirectoryScan, AFileTheDatabaseRefusesIsReportedAndNotCounted) {
    ScanFixture fx;
    fx.Folder("many");
    const std::string padding(200, 'n');
    for (int i = 0; i < 400; ++i)
        fx.File("many/" + padding + std::to_string(i), 10);
    ScanHarness h;
    h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
    StatementPtr count;
    h.engine.m_services.m_pDb->PrepareStatement(count, QStringLiteral("PRAGMA page_count"));
    ASSERT_EQ(sqlite3_step(count.get()), SQLITE_ROW);
    const int64_t pages = ColumnInt64(count.get(), 0);
    count.reset();
    ASSERT_EQ(sqlite3_exec(h.engine.m_services.m_pDb->Connection(),
                           ("PRAGMA max_page_count = " + std::to_string(pages + 12)).c_str(), nullptr,
                           nullptr, nullptr),
              SQLITE_OK);

    h.Walk();
    std::vector<QString> reasons;
    for (const CAmProblemLog::Entry& e : h.engine.m_services.m_problems.Entries()) {
        if (e.step != QLatin1String("recording the file"))
            continue;
        reasons.push_back(e.reason);
        EXPECT_TRUE(e.path.startsWith(fx.RootPath() + QStringLiteral("/many/"))) << e.path.toStdString();
        EXPECT_FALSE(e.reason.isEmpty());
    }
    ASSERT_FALSE(reasons.empty()) << "the page limit did not stop any insert";
    EXPECT_TRUE(reasons.front().contains(QLatin1String("full"))) << reasons.front().toStdString();
    const int refused = static_cast<int>(reasons.size());
    EXPECT_EQ(h.engine.m_counters.m_nFilesTotal + static_cast<uint32_t>(refused), 400u);
    EXPECT_EQ(h.engine.m_counters.m_nBytesTotal, 10 * h.engine.m_counters.m_nFilesTotal);
}

// The rows of a file the filters leave out are deleted by name; a delete the database refuses is reported
// with the file's path and SQLite's reason, and the walk goes on.
TEST(DirectoryScan, ARefusedDeleteOfAFilteredFileIsReported) {
    ScanFixture fx;
    fx.File("keep.txt", 3);
    fx.File("drop.doc", 5);
    ScanHarness h;
    h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
    h.engine.m_settings.m_options.m_fileFilter.m_strExclude = QStringLiteral("*.doc");
    h.engine.m_services.m_pDb->PrepareListingStatements();
    // Setting an authorizer expires the prepared statements: each is compiled again, under it, at its next
    // step.
    const auto refuseFileDeletes = [](void*, int action, const char* table, const char*, const char*,
                                      const char*) {
        return action == SQLITE_DELETE && std::string(table) == "Files" ? SQLITE_DENY : SQLITE_OK;
    };
    ASSERT_EQ(sqlite3_set_authorizer(h.engine.m_services.m_pDb->Connection(), refuseFileDeletes, nullptr),
              SQLITE_OK);

    EXPECT_TRUE(ScanSelection(h.engine.m_settings, h.engine.m_services, h.engine.m_counters));
    const std::vector<CAmProblemLog::Entry> problems = h.engine.m_services.m_problems.Entries();
    ASSERT_EQ(problems.size(), 1u) << h.engine.m_services.m_problems.FirstLines(5).join(u'\n').toStdString();
    EXPECT_EQ(problems[0].path, fx.RootPath() + QStringLiteral("/drop.doc"));
    EXPECT_EQ(problems[0].step, QStringLiteral("removing the file's rows"));
    EXPECT_TRUE(problems[0].reason.contains(QLatin1String("not authorized")))
        << problems[0].reason.toStdString();
    EXPECT_FALSE(problems[0].unread);
    EXPECT_EQ(h.engine.m_counters.m_nFilesTotal, 1u);
    EXPECT_EQ(h.engine.m_counters.m_nBytesTotal, 3u);
}
