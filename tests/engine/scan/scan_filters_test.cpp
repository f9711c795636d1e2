/*
 * Tests CAmFileFilters: mask lists, glob matching checked against Python's fnmatch, size bounds,
 * dates and ages, attributes, directories passing through, and folder masks applied to path
 * segments. NoFilter sets all five attribute states to ignore, and File builds an entry whose
 * creation and access times sit one hour either side of its last write. Passes combines a file
 * filter with a folder filter that lets everything through and a fixed start time, so ages never
 * depend on the clock.
 */
#include "engine/scan/FileFilters.h"
#include "engine/scan/MorFileFind.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

constexpr FileTime kStart = 133000000000000000LL; // the run's start
// One hour is 36000000000 ticks, which is ten million ticks per second.
constexpr FileTime kHour = 36000000000LL;

// Filter settings that let everything through (attribute states "ignore").
FilterOptions NoFilter() {
    FilterOptions s;
    // The chained assignment sets all five tri-state attributes together; masks, sizes and dates
    // keep their FilterOptions defaults, and the tests rely on those defaults filtering nothing.
    s.m_nArchive = s.m_nHidden = s.m_nReadOnly = s.m_nCompressed = s.m_nSystem = TRI_IGNORED;
    return s;
}

// The default last write is an hour before the start, so the file lies in the past. Creation and
// access times are an hour apart from it, so a date test can tell which of the three times was
// compared.
FoundEntry File(const char* name, uint64_t size, FileTime lastWrite = kStart - kHour,
                uint32_t attributes = 0) {
    FoundEntry e;
    e.name = QString::fromUtf8(name);
    e.size = size;
    e.lastWriteTime = lastWrite;
    e.creationTime = lastWrite - kHour;
    e.lastAccessTime = lastWrite + kHour;
    e.attributes = attributes;
    return e;
}

bool Passes(const FilterOptions& files, const FoundEntry& e, bool linksAsDirectories = false) {
    // The second options argument is the folder filter; it lets everything through here, so only
    // the file filter decides.
    return CAmFileFilters(files, NoFilter(), linksAsDirectories, kStart).PassesFilters(e);
}

} // namespace

// Entries are split on ';' and trimmed, and matching ignores case, for non-ASCII letters too.
// "*.*" also matches a name without a dot, and an empty entry such as those in ";;" matches
// nothing.
TEST(FileFilters, MaskMatching) {
    struct Case {
        const char* name;
        const char* list;
        bool match;
    } cases[] = {
        {"a.TXT", " *.txt ; *.doc ", true},
        {"b.doc", " *.txt ; *.doc ", true},
        {"c.pdf", " *.txt ; *.doc ", false},
        {"README", "*.*", true}, // no dot, still every name
        {"README", "*", true},
        {"archive.tar.gz", "*.gz", true},
        {"archive.tar.gz", "*.tar", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a\xC3\xA9z", "a?z", true}, // "?" is one character, not one byte
        {"\xC3\x89T\xC3\x89.TXT", "\xC3\xA9t\xC3\xA9.txt", true},
        {"x", ";;", false},
        {"file.txt", "*file*", true},
        {"aXbXc", "a*b*c", true},
        {"aXbXd", "a*b*c", false},
        {".hidden", "*", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.list);
        EXPECT_EQ(CAmFileFilters::MatchesMaskList(QString::fromUtf8(c.name), QString::fromUtf8(c.list)),
                  c.match);
    }
}

// The glob part of the masks agrees with Python's fnmatch on case-folded text (no "[" in these masks).
TEST(FileFilters, MasksAgreeWithPythonFnmatch) {
    const QStringList names = {"a.txt", "A.TXT",           "abc", "a.b.c", "x",
                               ".dot",  "n\xC3\xA4me.Doc", "aaa", "ab?"};
    const QStringList masks = {"*.txt", "a*", "?", "*b*", "*.?", "a*a", "*.doc", "??*", "a?c", "*c"};
    // The script reads name and mask pairs separated by tabs and prints 1 or 0 for each, in input
    // order. It case-folds both sides itself, so the fnmatchcase result does not depend on the
    // platform's case rules.
    QString script = QStringLiteral("import fnmatch,sys\n"
                                    "for line in sys.stdin.read().split('\\n'):\n"
                                    "    if not line: continue\n"
                                    "    n,m=line.split('\\t')\n"
                                    "    print(int(fnmatch.fnmatchcase(n.casefold(),m.casefold())))\n");
    QString input;
    for (const QString& n : names)
        for (const QString& m : masks)
            input += n + QLatin1Char('\t') + m + QLatin1Char('\n');
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    python.write(input.toUtf8());
    python.closeWriteChannel();
    // If python3 cannot be started or takes longer than 30 seconds, the wait fails and the test
    // stops here.
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList answers = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    int k = 0;
    for (const QString& n : names)
        for (const QString& m : masks) {
            SCOPED_TRACE((n + QLatin1String(" / ") + m).toStdString());
            // Answers are read in the same nested order as the input was written. value() gives an
            // empty string past the end, so a missing answer counts as "no match".
            EXPECT_EQ(CAmFileFilters::MatchesMask(n, m), answers.value(k++) == QLatin1String("1"));
        }
}

// With unit 1 a bound of 10 is 10240 bytes, so each unit step is a factor of 1024. Both bounds are
// strict: 10240 itself fails both "more" and "less".
TEST(FileFilters, SizeBoundsAreExclusive) {
    FilterOptions more = NoFilter();
    more.m_bSizeMore = true;
    more.m_nSizeMore = 10;
    more.m_nSizeUnit = 1;
    FilterOptions less = more;
    less.m_bSizeMore = false;
    less.m_bSizeLess = true;
    less.m_nSizeLess = 10;
    struct Case {
        uint64_t size;
        bool more;
        bool less;
    } cases[] = {{10239, false, true}, {10240, false, false}, {10241, true, false}, {0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Passes(more, File("f", c.size)), c.more);
        EXPECT_EQ(Passes(less, File("f", c.size)), c.less);
    }
    FilterOptions gigabytes = NoFilter();
    gigabytes.m_bSizeLess = true;
    gigabytes.m_nSizeLess = 4;
    // Unit 3 is 1024 cubed, so a bound of 4 is 4 << 30 bytes. One byte below passes and the bound
    // itself fails.
    gigabytes.m_nSizeUnit = 3;
    EXPECT_TRUE(Passes(gigabytes, File("f", (4ULL << 30) - 1)));
    EXPECT_FALSE(Passes(gigabytes, File("f", 4ULL << 30)));
}

TEST(FileFilters, DatesAndAges) {
    const FileTime t = kStart - 3 * kHour;
    struct Case {
        const char* what;
        FilterOptions s = NoFilter();
        FileTime time;
        bool pass;
    };
    FilterOptions after = NoFilter();
    after.m_bAfter = true;
    after.m_ftAfter = t;
    after.m_nDateKind = 1;
    FilterOptions before = after;
    before.m_bAfter = false;
    before.m_bBefore = true;
    before.m_ftBefore = t;
    FilterOptions older = NoFilter();
    older.m_nDateKind = 1;
    older.m_bOlderThan = true;
    older.m_nOlderThan = 1;
    older.m_nAgeUnit = 3; // days
    FilterOptions newer = older;
    newer.m_bOlderThan = false;
    newer.m_bNewerThan = true;
    newer.m_nNewerThan = 1;
    // Unit 9 is not a known age unit and gives an age of 0 ticks, so "older than 0" passes for a
    // file written long ago.
    FilterOptions badUnit = older;
    badUnit.m_nAgeUnit = 9;
    badUnit.m_nOlderThan = 0;
    // The after and before bounds include the bound itself. "Older than one day" needs more than
    // 24 hours, and a time in the future never counts as older.
    const Case cases[] = {
        {"after equal", after, t, true},
        {"after earlier", after, t - 1, false},
        {"before equal", before, t, true},
        {"before later", before, t + 1, false},
        {"older 23h", older, kStart - 23 * kHour, false},
        {"older 25h", older, kStart - 25 * kHour, true},
        {"older future", older, kStart + kHour, false},
        {"newer 47h", newer, kStart - 47 * kHour, true},
        {"newer 49h", newer, kStart - 49 * kHour, false},
        {"newer future", newer, kStart + kHour, true},
        {"unknown unit ages 0", badUnit, kStart - 1000 * kHour, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Passes(c.s, File("f", 1, c.time)), c.pass);
    }
    // The date kind picks the time: creation is an hour before the last write here.
    FilterOptions creation = after;
    creation.m_nDateKind = 0;
    EXPECT_FALSE(Passes(creation, File("f", 1, t)));
    creation.m_nDateKind = 2;
    EXPECT_TRUE(Passes(creation, File("f", 1, t)));
    // 315360000000000 ticks is 365 times 24 times kHour.
    EXPECT_EQ(CAmFileFilters::AgeUnitTicks(7), 315360000000000LL);
}

TEST(FileFilters, AttributesAndDirectories) {
    FilterOptions hidden = NoFilter();
    hidden.m_nHidden = 1;
    FilterOptions notSystem = NoFilter();
    notSystem.m_nSystem = 0;
    FilterOptions onlyTxt = NoFilter();
    onlyTxt.m_strInclude = QStringLiteral("*.txt");
    // A state of 1 requires the attribute, and a state of 0 rejects entries that carry it.
    EXPECT_TRUE(Passes(hidden, File(".h", 1, kStart, kAttrHidden)));
    EXPECT_FALSE(Passes(hidden, File("h", 1)));
    EXPECT_FALSE(Passes(notSystem, File("fifo", 0, kStart, kAttrSystem)));
    // Directories pass without any filter; a directory link only when links count as directories.
    const FoundEntry dir = File("dir", 0, kStart, kAttrDirectory);
    const FoundEntry link = File("link", 0, kStart, kAttrDirectory | kAttrReparsePoint);
    EXPECT_TRUE(Passes(onlyTxt, dir));
    // A directory with the reparse-point bit is treated as a file unless links count as
    // directories, so the "*.txt" mask rejects it.
    EXPECT_FALSE(Passes(onlyTxt, link));
    EXPECT_TRUE(Passes(onlyTxt, link, true));
    FilterOptions blanks = NoFilter();
    blanks.m_strInclude = QStringLiteral("   ");
    blanks.m_strExclude = QStringLiteral(" \t ");
    // Masks made only of spaces and tabs count as empty and reject nothing.
    EXPECT_TRUE(Passes(blanks, File("anything", 1)));
}

// A folder mask must match a whole segment anywhere in the path, ignoring case. "Data" passes
// /srv/Data/sub/deeper but not /srv/Database, and an exclude match rejects the folder even when an
// include also matches.
TEST(FileFilters, FolderFiltersLookAtEveryPathSegment) {
    struct Case {
        const char* include;
        const char* exclude;
        const char* path;
        bool pass;
    } cases[] = {
        {"Data", "", "/srv/Data", true},
        {"Data", "", "/srv/Data/sub/deeper", true},
        {"Data", "", "/srv/Database", false},
        {"*", "", "/anything", true},
        {"*.*", "", "/anything", true},
        {"", "Temp", "/srv/Temp/x/y", false},
        {"", "Temp", "/srv/Temporary", true},
        {"data", "tmp", "/DATA/tmp", false},
        {"", "", "/x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FilterOptions folders = NoFilter();
        folders.m_strInclude = QString::fromUtf8(c.include);
        folders.m_strExclude = QString::fromUtf8(c.exclude);
        CAmFileFilters filters(NoFilter(), folders, false, kStart);
        FolderFacts facts;
        facts.path = QString::fromUtf8(c.path);
        // The attribute text has five positions, with '-' where an attribute is absent.
        facts.attributes = QStringLiteral("-----");
        EXPECT_EQ(filters.PassesFolderFilters(facts), c.pass);
    }
}

// 'r' in the first position is read-only and 'h' in the third is hidden. The folder must be
// read-only, must not be hidden, and must be written at or after kStart; one tick earlier fails.
TEST(FileFilters, FolderAttributesAndDates) {
    FilterOptions folders = NoFilter();
    folders.m_nReadOnly = 1;
    folders.m_nHidden = 0;
    folders.m_bAfter = true;
    folders.m_ftAfter = kStart;
    folders.m_nDateKind = 1;
    CAmFileFilters filters(NoFilter(), folders, false, kStart);
    FolderFacts facts;
    facts.path = QStringLiteral("/x");
    facts.attributes = QStringLiteral("r----");
    facts.lastWriteTime = kStart;
    EXPECT_TRUE(filters.PassesFolderFilters(facts));
    facts.attributes = QStringLiteral("r-h--");
    EXPECT_FALSE(filters.PassesFolderFilters(facts));
    facts.attributes = QStringLiteral("-----");
    EXPECT_FALSE(filters.PassesFolderFilters(facts));
    facts.attributes = QStringLiteral("r----");
    facts.lastWriteTime = kStart - 1;
    EXPECT_FALSE(filters.PassesFolderFilters(facts));
}
