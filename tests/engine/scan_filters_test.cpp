/*
 * Tests the file and folder filters of CAmFileFilters one setting at a time: name mask lists,
 * single masks checked against Python's fnmatch, size bounds, dates and ages, attribute and
 * directory rules, and folder path segments. File builds a found entry whose creation, write and
 * access times lie an hour apart around a chosen write time. Passes sets only the file filters,
 * leaves the folder filters empty and fixes the run start at kStart, so every age is measured from
 * that one value.
 */
#include "engine/FileFilters.h"
#include "engine/MorFileFind.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

constexpr FileTime kStart = 133000000000000000LL; // the run's start
// One hour in FileTime ticks: 36000000000 / 3600 s gives 10^7 ticks per second, and every time
// below is a multiple or offset of this.
constexpr FileTime kHour = 36000000000LL;

FoundEntry File(const char* name, uint64_t size, FileTime lastWrite = kStart - kHour,
                uint32_t attributes = 0) {
    FoundEntry e;
    e.name = QString::fromUtf8(name);
    e.size = size;
    e.lastWriteTime = lastWrite;
    // Creation and access lie an hour on either side of the last write, so a test can tell from
    // the result which time a date kind reads.
    e.creationTime = lastWrite - kHour;
    e.lastAccessTime = lastWrite + kHour;
    e.attributes = attributes;
    return e;
}

bool Passes(const FilterSettings& files, const FoundEntry& e, bool linksAsDirectories = false) {
    // The second FilterSettings is the folder filter set, left empty so that only the file
    // settings decide.
    return CAmFileFilters(files, FilterSettings{}, linksAsDirectories, kStart).PassesFilters(e);
}

} // namespace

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
    // The cases pin the list rules: masks split on ";" with blanks around them trimmed, case
    // ignored, "*.*" also matching names without a dot, "?" taking one character of a multi-byte
    // UTF-8 name, and a list of only separators matching nothing.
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
    // The script reads tab-separated name and mask pairs, one per line, and prints 1 or 0 for each
    // in input order, so the k-th answer belongs to the k-th pair of the nested loops below.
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
    // Waits up to 30 seconds; if python3 cannot be started or hangs, this assertion fails the
    // test.
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList answers = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    int k = 0;
    for (const QString& n : names)
        for (const QString& m : masks) {
            SCOPED_TRACE((n + QLatin1String(" / ") + m).toStdString());
            // QStringList::value returns an empty string past the end, so a missing answer counts
            // as no match rather than reading out of range.
            EXPECT_EQ(CAmFileFilters::MatchesMask(n, m), answers.value(k++) == QLatin1String("1"));
        }
}

TEST(FileFilters, SizeBoundsAreExclusive) {
    FilterSettings more;
    more.moreThan = true;
    more.moreCount = 10;
    more.sizeUnit = 1;
    FilterSettings less = more;
    less.moreThan = false;
    less.lessThan = true;
    less.lessCount = 10;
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
    FilterSettings gigabytes;
    gigabytes.lessThan = true;
    gigabytes.lessCount = 4;
    gigabytes.sizeUnit = 3;
    // Unit 3 scales the count by 2^30: 4 becomes 4294967296, so one byte below passes and the
    // exact value does not.
    EXPECT_TRUE(Passes(gigabytes, File("f", (4ULL << 30) - 1)));
    EXPECT_FALSE(Passes(gigabytes, File("f", 4ULL << 30)));
}

TEST(FileFilters, DatesAndAges) {
    const FileTime t = kStart - 3 * kHour;
    struct Case {
        const char* what;
        FilterSettings s;
        FileTime time;
        bool pass;
    };
    FilterSettings after;
    after.after = true;
    after.afterDate = t;
    after.dateKind = 1;
    FilterSettings before = after;
    before.after = false;
    before.before = true;
    before.beforeDate = t;
    FilterSettings older;
    older.dateKind = 1;
    older.olderThan = true;
    older.olderCount = 1;
    older.ageUnit = 3; // days
    FilterSettings newer = older;
    newer.olderThan = false;
    newer.newerThan = true;
    newer.newerCount = 1;
    FilterSettings badUnit = older;
    // An unknown unit with a count of 0 leaves an age bound of 0, which the last case shows
    // passing a file 1000 hours old.
    badUnit.ageUnit = 9;
    badUnit.olderCount = 0;
    // After and before include the equal time. Older than one day needs more than 24 hours of age,
    // so 23 hours and a future time fail while 25 hours passes; with a count of 1, newer passes at
    // 47 hours and fails at 49, and any future time passes.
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
    FilterSettings creation = after;
    creation.dateKind = 0;
    // Kind 0 reads the creation time, an hour before t, so the "after t" filter fails; kind 2
    // passes, so it does not read the creation time.
    EXPECT_FALSE(Passes(creation, File("f", 1, t)));
    creation.dateKind = 2;
    EXPECT_TRUE(Passes(creation, File("f", 1, t)));
    // 315360000000000 ticks are 8760 hours of kHour, that is 365 days.
    EXPECT_EQ(CAmFileFilters::AgeUnitTicks(7), 315360000000000LL);
}

TEST(FileFilters, AttributesAndDirectories) {
    FilterSettings hidden;
    hidden.hidden = 1;
    FilterSettings notSystem;
    notSystem.system = 0;
    FilterSettings onlyTxt;
    onlyTxt.include = QStringLiteral("*.txt");
    // A tri-state of 1 requires the attribute and 0 forbids it; an entry without kAttrHidden fails
    // a hidden=1 filter.
    EXPECT_TRUE(Passes(hidden, File(".h", 1, kStart, kAttrHidden)));
    EXPECT_FALSE(Passes(hidden, File("h", 1)));
    EXPECT_FALSE(Passes(notSystem, File("fifo", 0, kStart, kAttrSystem)));
    // Directories pass without any filter; a directory link only when links count as directories.
    const FoundEntry dir = File("dir", 0, kStart, kAttrDirectory);
    const FoundEntry link = File("link", 0, kStart, kAttrDirectory | kAttrReparsePoint);
    EXPECT_TRUE(Passes(onlyTxt, dir));
    // A directory that is also a reparse point is filtered as a file by the name masks unless
    // links count as directories.
    EXPECT_FALSE(Passes(onlyTxt, link));
    EXPECT_TRUE(Passes(onlyTxt, link, true));
    FilterSettings blanks;
    blanks.include = QStringLiteral("   ");
    blanks.exclude = QStringLiteral(" \t ");
    // Include and exclude lists of only blanks and tabs act as no filter at all.
    EXPECT_TRUE(Passes(blanks, File("anything", 1)));
}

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
    // Folder masks match whole path segments anywhere in the path: "Data" passes /srv/Data and its
    // subfolders but not /srv/Database, and a matching exclude segment removes a folder even when
    // an include also matches.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FilterSettings folders;
        folders.include = QString::fromUtf8(c.include);
        folders.exclude = QString::fromUtf8(c.exclude);
        CAmFileFilters filters(FilterSettings{}, folders, false, kStart);
        FolderFacts facts;
        facts.path = QString::fromUtf8(c.path);
        // Five flag characters with "-" for a clear flag; the next test shows "r" in the first
        // place as read-only and "h" in the third as hidden.
        facts.attributes = QStringLiteral("-----");
        EXPECT_EQ(filters.PassesFolderFilters(facts), c.pass);
    }
}

TEST(FileFilters, FolderAttributesAndDates) {
    FilterSettings folders;
    folders.readOnly = 1;
    folders.hidden = 0;
    folders.after = true;
    folders.afterDate = kStart;
    folders.dateKind = 1;
    CAmFileFilters filters(FilterSettings{}, folders, false, kStart);
    FolderFacts facts;
    facts.path = QStringLiteral("/x");
    facts.attributes = QStringLiteral("r----");
    facts.lastWriteTime = kStart;
    // The folder passes because read-only is required and present, hidden is forbidden and absent,
    // and "after" includes a time equal to kStart.
    EXPECT_TRUE(filters.PassesFolderFilters(facts));
    facts.attributes = QStringLiteral("r-h--");
    EXPECT_FALSE(filters.PassesFolderFilters(facts));
    facts.attributes = QStringLiteral("-----");
    EXPECT_FALSE(filters.PassesFolderFilters(facts));
    facts.attributes = QStringLiteral("r----");
    facts.lastWriteTime = kStart - 1;
    EXPECT_FALSE(filters.PassesFolderFilters(facts));
}
