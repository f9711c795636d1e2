#include "engine/db/ListingDb.h"
#include "engine/db/SqlValues.h"
#include "engine/run/ListingEngine.h"
#include "engine/scan/DirectoryScan.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"
#include "platform/OwnNames.h"
#include "tests/support/scan_engine_helpers.h"
#include "tests/support/scan_fixture_helpers.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Harness {
    Harness() { PrepareScanEngine(engine, stop, CurrentFileTime()); }
    bool Walk() {
        engine.m_services.m_pDb->PrepareListingStatements();
        return ScanSelection(engine.m_settings, engine.m_services, engine.m_counters);
    }
    QStringList Column(const QString& sql) {
        QStringList values;
        StatementPtr s;
        engine.m_services.m_pDb->PrepareStatement(s, sql);
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            values << ColumnText(s.get(), 0);
        values.sort();
        return values;
    }
    CAmEvent stop{true, false};
    CAmListingEngine engine;
};

} // namespace

TEST(DirectoryScan, RootPrefixByPathDisplayMode) {
    struct Case {
        int mode;
        const char* path;
        int length;
    } cases[] = {
        {0, "/srv/Data/sub", 9},
        {1, "/srv/Data", 4},
        {4, "/", 0},
        {6, "/srv/Data/sub", 13},
        {2, "/srv/Data/sub", 4},
        {3, "/srv/Data/sub", 9},
        // A folder boundary, not a text prefix: /srv/Database is a top folder of its own.
        {2, "/srv/Database", 4},
        {3, "/srv/Database", 13},
        {3, "/srv/Data", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.path);
        CAmListingEngine engine;
        engine.m_settings.m_options.m_nPathDisplay = c.mode;
        engine.m_settings.m_selection.insert(QStringLiteral("/srv/Data"), kSelectionWithSubfolders);
        engine.m_settings.m_selection.insert(QStringLiteral("/srv/Database"), kSelectionWithSubfolders);
        engine.m_settings.m_selection.insert(QStringLiteral("/srv/Data/sub"), kSelectionFolderOnly);
        CAmDirectoryScan scan(engine.m_settings, engine.m_services, engine.m_counters);
        EXPECT_EQ(scan.RootLength(QString::fromUtf8(c.path)), c.length);
    }
}

TEST(DirectoryScan, FolderOnlySelectionAndMissingPaths) {
    ScanFixture fx;
    fx.File("top.txt", 1);
    fx.Folder("sub");
    fx.File("sub/inner.txt", 2);
    Harness h;
    h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionFolderOnly);
    ASSERT_TRUE(h.Walk());
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Name FROM Files")), QStringList{"top.txt"});
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Path FROM Folders")), QStringList{fx.RootPath()});

    // A selected path that does not exist ends the walk: the run reports a failure.
    Harness missing;
    missing.engine.m_settings.m_selection.insert(fx.RootPath() + QStringLiteral("/gone"),
                                                 kSelectionWithSubfolders);
    EXPECT_FALSE(missing.Walk());
}

// A folder that cannot be read and a file that cannot be examined are listed, go into the run's problem
// log with their reason, and the walk goes on. Root reads every folder: the walk runs as an unprivileged
// user in a child process then.
TEST(DirectoryScan, UnreadableFolderIsSkippedAndTheRunGoesOn) {
    ScanFixture fx;
    fx.Folder("locked");
    fx.File("locked/secret.txt", 1);
    fx.Folder("listonly");
    fx.File("listonly/unseen.txt", 7);
    fx.File("after.txt", 1);
    chmod(fx.Root().c_str(), 0755);
    fx.Mode("locked", 0);
    fx.Mode("listonly", 0644);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        Harness h;
        h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
        if (!h.Walk())
            _exit(11);
        if (h.Column(QStringLiteral("SELECT Name FROM Files")) != QStringList({"after.txt", "unseen.txt"}))
            _exit(12);
        if (!h.Column(QStringLiteral("SELECT Path FROM Folders")).contains(fx.RootPath() + "/locked"))
            _exit(13);
        // The file nothing could be learnt of has no size at all, not 0.
        if (h.Column(QStringLiteral("SELECT quote(Size) FROM Files WHERE Name='unseen.txt'")) !=
            QStringList{"NULL"})
            _exit(14);
        const std::vector<CAmProblemLog::Entry> problems = h.engine.m_services.m_problems.Entries();
        if (problems.size() != 2 || h.engine.m_services.m_problems.UnreadCount() != 2)
            _exit(15);
        const QString lines = h.engine.m_services.m_problems.FirstLines(5).join(u'\n');
        if (!lines.contains(fx.RootPath() + "/locked: reading the folder: Permission denied") ||
            !lines.contains(fx.RootPath() + "/listonly/unseen.txt: examining the file: Permission denied"))
            _exit(16);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fx.Mode("listonly", 0755);
}

// A file that passed in an earlier run and is now filtered out loses its rows.
TEST(DirectoryScan, FilteredOutFilesLoseTheirRows) {
    ScanFixture fx;
    fx.File("keep.doc", 1);
    fx.File("drop.txt", 1);
    Harness h;
    h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
    ASSERT_TRUE(h.Walk());
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Name FROM Files")), (QStringList{"drop.txt", "keep.doc"}));
    h.engine.m_settings.m_options.m_fileFilter.m_strInclude = QStringLiteral("*.doc");
    ASSERT_TRUE(h.Walk());
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Name FROM Files")), QStringList{"keep.doc"});
}

// From "/", the kernel's and the system's own folders are not walked; selected, they are, and a
// device is listed as a file (it is never opened).
TEST(DirectoryScan, PseudoFileSystemsOnlyWhenSelected) {
    Harness h;
    h.engine.m_settings.m_options.m_bLimitRecursion = 1;
    h.engine.m_settings.m_options.m_nRecursionLevel = 0;
    h.engine.m_settings.m_selection.insert(QStringLiteral("/"), kSelectionWithSubfolders);
    h.engine.m_settings.m_selection.insert(QStringLiteral("/dev"), kSelectionFolderOnly);
    ASSERT_TRUE(h.Walk());
    const QStringList folders = h.Column(QStringLiteral("SELECT Path FROM Folders"));
    EXPECT_EQ(folders, (QStringList{"/", "/dev"}));

    Harness deep;
    deep.engine.m_settings.m_options.m_bLimitRecursion = 1;
    deep.engine.m_settings.m_options.m_nRecursionLevel = 1;
    deep.engine.m_settings.m_selection.insert(QStringLiteral("/"), kSelectionWithSubfolders);
    ASSERT_TRUE(deep.Walk());
    const QStringList all = deep.Column(QStringLiteral("SELECT Path FROM Folders"));
    EXPECT_TRUE(all.contains(QStringLiteral("/etc")));
    for (const char* pseudo : {"/proc", "/sys", "/dev", "/run"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(pseudo))) << pseudo;
    const QStringList devices =
        h.Column(QStringLiteral("SELECT Files.Attributes FROM Files JOIN Folders ON "
                                "Files.FolderId = Folders.Id WHERE Folders.Path = '/dev' "
                                "AND Files.Name = 'null'"));
    EXPECT_EQ(devices, QStringList{"---s-"});
}

TEST(DirectoryScan, DeepestDisplayDepth) {
    ScanFixture fx;
    fx.Folder("a");
    fx.Folder("a/b");
    fx.File("a/b/f", 1);
    struct Case {
        int mode;
        int depth;
    } cases[] = {{3, 2}, {2, 3}, {4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Harness h;
        h.engine.m_settings.m_options.m_nPathDisplay = c.mode;
        h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
        ASSERT_TRUE(h.Walk());
        EXPECT_EQ(h.engine.m_counters.m_nMaxDisplayDepth, c.depth);
    }
    Harness full;
    full.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
    ASSERT_TRUE(full.Walk());
    // Full paths: one level per path component.
    EXPECT_EQ(full.engine.m_counters.m_nMaxDisplayDepth, fx.RootPath().count(QLatin1Char('/')) + 2);
}

TEST(DirectoryScan, StopsWhenAsked) {
    ScanFixture fx;
    fx.File("one", 1);
    Harness h;
    h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
    h.stop.Set();
    EXPECT_FALSE(h.Walk());
    EXPECT_TRUE(h.Column(QStringLiteral("SELECT Path FROM Folders")).isEmpty());
}

// The file the run writes its listing to, in a folder the run lists, is neither listed nor counted: the
// rows and totals are those find reports without that one file, known by its inode, not by its name.
TEST(DirectoryScan, TheRunsOwnOutputIsNeitherListedNorCounted) {
    ScanFixture fx;
    fx.File("a.txt", 2);
    fx.File(".out.csv-AbCdEf.csv", 0); // the run's output, named as the command line names it
    fx.File(".old.csv-123456.csv", 3); // a file of the same pattern is an ordinary file
    fx.Link("to-out", ".out.csv-AbCdEf.csv");
    const std::string output = fx.Root() + "/.out.csv-AbCdEf.csv";
    struct stat st {};
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    const auto listed = RunFind(fx.Root(), false, {"!", "-inum", std::to_string(st.st_ino)});
    QStringList names;
    uint64_t bytes = 0;
    for (const auto& [rel, row] : listed) {
        names << DecodeFileName(rel);
        bytes += row.size;
    }
    names.sort();
    ASSERT_EQ(names.size(), 3);

    Harness h;
    h.engine.m_settings.m_strOutputPath = DecodeFileName(output);
    h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
    ASSERT_TRUE(h.Walk());
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Name FROM Files")), names);
    EXPECT_EQ(h.engine.m_counters.m_nFilesTotal, static_cast<uint32_t>(names.size()));
    EXPECT_EQ(h.engine.m_counters.m_nBytesTotal, bytes);
    EXPECT_EQ(h.Column(QStringLiteral("SELECT FileCount||' '||Size FROM Folders")),
              QStringList{QStringLiteral("%1 %2").arg(names.size()).arg(bytes)});
}

// With directory links entered, a link that leads back into a folder the walk is in is listed as the
// link it is (its own size, as find reports it without -L) and its loop is reported, never walked.
TEST(DirectoryScan, ALinkBackIntoAFolderAboveIsListedAndReported) {
    ScanFixture fx;
    fx.Folder("d");
    fx.File("d/f.txt", 4);
    fx.Link("d/up", "..");
    fx.Link("d/self", ".");
    Harness h;
    h.engine.m_settings.m_options.m_bDirLinksAsDirs = 1;
    h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
    ASSERT_TRUE(h.Walk());

    QStringList expected;
    for (const auto& [rel, row] : RunFind(fx.Root(), false))
        if (row.type != 'd')
            expected << QStringLiteral("%1 %2").arg(DecodeFileName(rel)).arg(row.size);
    expected.sort();
    EXPECT_EQ(h.Column(QStringLiteral("SELECT 'd/'||Name||' '||Size FROM Files")), expected);
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Path FROM Folders")),
              (QStringList{fx.RootPath(), fx.RootPath() + QStringLiteral("/d")}));
    EXPECT_EQ(h.engine.m_services.m_problems.UnreadCount(), 0);
    QStringList lines = h.engine.m_services.m_problems.FirstLines(10);
    lines.sort();
    EXPECT_EQ(lines,
              (QStringList{fx.RootPath() + "/d/self: not entered: it leads back into " + fx.RootPath() + "/d",
                           fx.RootPath() + "/d/up: not entered: it leads back into " + fx.RootPath()}));
}

// A folder mounted into itself (a bind mount, no link) is listed as a folder without entries, and its
// loop is reported. The mount lives in a mount namespace of a child process.
TEST(DirectoryScan, AFolderMountedIntoItselfIsListedAndReported) {
    ScanFixture fx;
    fx.Folder("d");
    fx.Folder("d/m");
    fx.File("d/f.txt", 4);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(fx.Root().c_str(), (fx.Root() + "/d/m").c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(20);
        Harness h;
        h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
        if (!h.Walk())
            _exit(11);
        if (h.Column(QStringLiteral("SELECT Path FROM Folders")) !=
            QStringList({fx.RootPath(), fx.RootPath() + "/d", fx.RootPath() + "/d/m"}))
            _exit(12);
        if (h.Column(QStringLiteral("SELECT Name FROM Files")) != QStringList{"f.txt"})
            _exit(13);
        if (h.engine.m_services.m_problems.FirstLines(10) !=
            QStringList{fx.RootPath() + "/d/m: not entered: it leads back into " + fx.RootPath()})
            _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 20)
        GTEST_SKIP() << "no private mount namespace for a bind mount here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A run that started without rows writes a folder's file rows several at a time and the parent links of
// the folders it enters; the rows, their ids, the folder totals, the parent links and the problems are
// those of a run that writes rows one by one and finds every parent by path: names of every kind, folders
// met twice (overlapping selections), more rows than one statement takes, subfolders between files, files
// left out by a filter, links.
TEST(DirectoryScan, RowsWrittenTogetherAreTheRowsWrittenOneByOne) {
    ScanFixture fx;
    fx.BuildStandardTree(CurrentFileTime());
    fx.Folder("many");
    for (int i = 0; i < 75; ++i) {
        fx.File("many/f" + std::to_string(i) + (i % 7 == 0 ? ".skip" : ".dat"), static_cast<size_t>(i));
        if (i % 9 == 0)
            fx.Folder("many/sub" + std::to_string(i));
    }
    // A folder selected without its subfolders and one of them selected: linked to it by path.
    ScanFixture apart;
    apart.Folder("inner");
    apart.File("inner/g", 2);
    const auto run = [&fx, &apart](bool freshRun) {
        Harness h;
        h.engine.m_settings.m_options.m_fileFilter.m_strExclude = QStringLiteral("*.skip");
        h.engine.m_settings.m_selection.insert(fx.RootPath(), kSelectionWithSubfolders);
        h.engine.m_settings.m_selection.insert(fx.RootPath() + QStringLiteral("/many"),
                                               kSelectionWithSubfolders);
        h.engine.m_settings.m_selection.insert(apart.RootPath(), kSelectionFolderOnly);
        h.engine.m_settings.m_selection.insert(apart.RootPath() + QStringLiteral("/inner"),
                                               kSelectionWithSubfolders);
        if (freshRun)
            h.engine.m_services.m_pDb->MarkAllStale();
        EXPECT_EQ(h.engine.m_services.m_pDb->FilesStartedEmpty(), freshRun);
        EXPECT_TRUE(h.Walk());
        h.engine.m_services.m_pDb->FixParentIds();
        EXPECT_EQ(h.Column(QStringLiteral("SELECT count(*) FROM Files WHERE Name GLOB 'f*.dat';")),
                  QStringList{"64"});
        EXPECT_EQ(h.Column(QStringLiteral("SELECT count(*) FROM Folders WHERE FolderId ISNULL;")),
                  QStringList{"2"}); // the two fixtures' folders
        // Access times left out: following the tree's links in the first run touches theirs.
        QStringList rows = h.Column(
            QStringLiteral("SELECT printf('%d %d %d %s %s %d %d %s',Id,FolderId,DisplayFolderId,hex(Name),"
                           "quote(Size),CreationDate,LastWriteDate,Attributes) FROM Files;"));
        rows << h.Column(QStringLiteral(
            "SELECT printf('%d %s %d %d %s',Id,hex(Path),FileCount,Size,quote(FolderId)) FROM Folders;"));
        rows << QString::number(h.engine.m_counters.m_nFilesTotal)
             << QString::number(h.engine.m_counters.m_nBytesTotal);
        for (const auto& problem : h.engine.m_services.m_problems.Entries())
            rows << problem.path + QLatin1Char(' ') + problem.step;
        return rows;
    };
    const QStringList together = run(true);
    const QStringList oneByOne = run(false);
    const auto lines = [](const QStringList& list) { return list.join(QLatin1Char('\n')).toStdString(); };
    EXPECT_EQ(lines(together), lines(oneByOne));
}

// The walk holds the path of every folder it is in; past its bound a folder is listed without its
// entries and counted as unread, and the walk goes on with the next one.
TEST(DirectoryScan, AFolderPastThePathBoundIsListedWithoutEntries) {
    ScanFixture fx;
    for (const char* folder : {"a", "a/b", "a/b/c", "a/b/c/d", "a/g"})
        fx.Folder(folder);
    fx.File("a/b/c/d/deep.txt", 3);
    fx.File("a/b/c/e.txt", 2);
    fx.File("a/f.txt", 1);
    Harness h;
    const QString root = fx.RootPath();
    h.engine.m_settings.m_selection.insert(root, kSelectionWithSubfolders);
    h.engine.m_services.m_pDb->PrepareListingStatements();
    CAmDirectoryScan scan(h.engine.m_settings, h.engine.m_services, h.engine.m_counters);
    // Room for the root, a and a/b: a/b/c would pass it.
    scan.m_maxWalkPathCharacters = static_cast<size_t>(3 * root.size() + 2 + 4 + 5);
    ASSERT_TRUE(scan.ScanSelection());

    EXPECT_EQ(h.Column(QStringLiteral("SELECT Path FROM Folders")),
              (QStringList{root, root + "/a", root + "/a/b", root + "/a/b/c", root + "/a/g"}));
    EXPECT_EQ(h.Column(QStringLiteral("SELECT Name FROM Files")), QStringList{QStringLiteral("f.txt")});
    EXPECT_EQ(h.engine.m_services.m_problems.UnreadCount(), 1);
    EXPECT_EQ(h.engine.m_services.m_problems.FirstLines(10),
              QStringList{root + QStringLiteral("/a/b/c: not entered: the paths of the folders above it hold "
                                                "more than %1 characters")
                                     .arg(scan.m_maxWalkPathCharacters)});
}

// A folder mask matches any segment of a folder's path, those of the folders above it included, as the
// walk carries them down.
TEST(DirectoryScan, FolderMasksMatchTheSegmentsAboveAFolder) {
    struct Case {
        const char* what;
        const char* include;
        const char* exclude;
        QStringList matching; // the folders that pass, relative to the selected one ("" for itself)
    } const cases[] = {
        {"excluded in the middle", "", "qb*", {"", "/qa", "/qa/qx"}},
        {"included in the middle", "qb*", "", {"/qa/qb", "/qa/qb/qc", "/qa/qb/qc/qd"}},
        {"included, then excluded below", "qb*", "qc", {"/qa/qb"}},
        {"no masks", "", "", {"", "/qa", "/qa/qb", "/qa/qb/qc", "/qa/qb/qc/qd", "/qa/qx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanFixture fx;
        for (const char* folder : {"qa", "qa/qb", "qa/qb/qc", "qa/qb/qc/qd", "qa/qx"})
            fx.Folder(folder);
        Harness h;
        h.engine.m_settings.m_options.m_dirFilter.m_strInclude = QString::fromUtf8(c.include);
        h.engine.m_settings.m_options.m_dirFilter.m_strExclude = QString::fromUtf8(c.exclude);
        const QString root = fx.RootPath();
        h.engine.m_settings.m_selection.insert(root, kSelectionWithSubfolders);
        ASSERT_TRUE(h.Walk());
        QStringList expected;
        for (const QString& rel : c.matching)
            expected << root + rel;
        expected.sort();
        EXPECT_EQ(h.Column(QStringLiteral("SELECT Path FROM Folders WHERE MatchesFilter=1")), expected);
    }
}

namespace {

// A text run over tree and its subfolders that writes the listing "_thisdir.txt" in each folder.
void ListInEachFolder(Harness& h, const QString& tree) {
    CAmRunSettings& settings = h.engine.m_settings;
    settings.m_selection.insert(tree, kSelectionWithSubfolders);
    settings.m_nRunMode = RUN_SAVE;
    settings.m_options.m_nOutputType = OUTPUT_TEXT;
    settings.m_options.m_bListingInEachDir = 1;
    settings.m_options.m_strListingName = QStringLiteral("_thisdir");
    h.engine.m_services.m_pDb->PrepareListingStatements();
}

} // namespace

// A leftover of the listing in each folder is removed in the folder its entry was read from, whether the
// folder was read ahead or by the walk: that folder moved away meanwhile and a link to another folder put
// at its name, the other folder's file of the same name stays.
TEST(DirectoryScan, ALeftoverIsRemovedInTheFolderItWasReadFrom) {
    for (const bool readAhead : {true, false}) {
        SCOPED_TRACE(readAhead ? "read ahead" : "read by the walk");
        ScanFixture fx;
        for (const char* folder : {"tree", "tree/sub", "other"})
            fx.Folder(folder);
        const std::string leftover = CAmStagingName("_thisdir.txt").Make();
        fx.File("tree/sub/" + leftover, 3);
        fx.File("other/" + leftover, 3);
        const std::string sub = fx.Root() + "/tree/sub";
        const std::string moved = fx.Root() + "/tree/moved";
        Harness h;
        ListInEachFolder(h, fx.RootPath() + QStringLiteral("/tree"));
        CAmDirectoryScan scan(h.engine.m_settings, h.engine.m_services, h.engine.m_counters);
        scan.m_prefetchFolders = readAhead;
        int calls = 0;
        scan.m_beforeLeftoverRemoval = [&](const CMorFileFind&) {
            if (calls++ == 0) {
                ASSERT_EQ(rename(sub.c_str(), moved.c_str()), 0);
                ASSERT_EQ(symlink((fx.Root() + "/other").c_str(), sub.c_str()), 0);
            }
        };
        ASSERT_TRUE(scan.ScanSelection());
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(access((fx.Root() + "/other/" + leftover).c_str(), F_OK) == 0);
        EXPECT_FALSE(access((moved + "/" + leftover).c_str(), F_OK) == 0);
    }
}

// Every killed run's leftover of the listing in each folder is removed and left out, also where more
// folders are read ahead than keep their folder open: their folders are opened again by their paths.
TEST(DirectoryScan, LeftoversPastTheFoldersKeptOpenAreRemovedAndLeftOut) {
    struct Case {
        const char* what;
        bool readAhead;
        bool inStep; // every hinted folder read ahead before the walk claims it
    } const cases[] = {
        {"all read ahead before the walk", true, true},
        {"read ahead as the walk goes", true, false},
        {"read by the walk", false, false},
    };
    constexpr int kFolders = 150; // more than the read-ahead keeps open
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanFixture fx;
        const CAmStagingName staging("_thisdir.txt");
        std::vector<std::string> leftovers;
        fx.Folder("tree");
        for (int i = 0; i < kFolders; ++i) {
            const std::string folder = "tree/f" + std::to_string(i);
            fx.Folder(folder);
            fx.File(folder + "/kept.txt", 1);
            leftovers.push_back(folder + "/" + staging.Make());
            fx.File(leftovers.back(), 3);
        }
        Harness h;
        ListInEachFolder(h, fx.RootPath() + QStringLiteral("/tree"));
        CAmDirectoryScan scan(h.engine.m_settings, h.engine.m_services, h.engine.m_counters);
        scan.m_prefetchFolders = c.readAhead;
        scan.m_prefetchInStep = c.inStep;
        ASSERT_TRUE(scan.ScanSelection());
        if (c.inStep) {
            EXPECT_EQ(scan.FoldersPrefetched(), uint64_t{kFolders});
        }
        const QStringList names = h.Column(QStringLiteral("SELECT Name FROM Files"));
        EXPECT_EQ(names.count(QStringLiteral("kept.txt")), kFolders);
        EXPECT_EQ(names.size(), kFolders) << "leftovers listed";
        int left = 0;
        for (const std::string& leftover : leftovers)
            left += access((fx.Root() + "/" + leftover).c_str(), F_OK) == 0;
        EXPECT_EQ(left, 0);
    }
}
