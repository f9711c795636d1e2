/*
 * Exercises SelectionFile on real files in temporary folders. Load reads bar-separated state and
 * path lines from UTF-8 or UTF-16LE files that start with a byte-order mark, keeps the lines whose
 * folder exists, and reports the rest through the optional skipped and problems lists.
 * NormalisePath and DropCoveredEntries are checked on literal paths and maps. Non-regular files
 * and overlong lines are checked for the result Load returns and the message it gives.
 */
#include "options/model/SelectionFile.h"

#include "model/Globals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Writes bytes to a file and fails the calling test when the file cannot be created; an ASSERT in
// a void helper only returns from the helper.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(SelectionFile, ReadsLinesUpToTheFirstEmptyOne) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b c"));
    ASSERT_TRUE(QDir().mkpath(a));
    ASSERT_TRUE(QDir().mkpath(b));
    // The empty line after the missing folder ends reading, so the last line is never read; the
    // line before that empty line ends with a bare newline rather than CR LF.
    const QString text =
        QStringLiteral("3|%1\r\n2|   %2\r\n3 |%1\r\n4|%1\r\nno bar\r\n3|/no/such/folder\n\r\n3|%1/after\r\n")
            .arg(a, b);
    QStringEncoder utf16(QStringConverter::Utf16LE);
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {{"utf8.ams", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
                 {"utf16.ams", QByteArray("\xFF\xFE") + QByteArray(utf16(text))}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        Write(path, f.bytes);
        SelectionMap map;
        QStringList skipped;
        EXPECT_EQ(SelectionFile::Load(path, map, &skipped), SelectionFile::LoadResult::Loaded);
        EXPECT_EQ(map.size(), 2);
        EXPECT_EQ(map.value(a), QStringLiteral("3"));
        EXPECT_EQ(map.value(b), QStringLiteral("2")); // blanks after the bar are removed
        EXPECT_EQ(skipped.size(), 4);                 // "3 ", "4", no bar, a missing folder
        EXPECT_FALSE(map.contains(a + QStringLiteral("/after")));
    }
}

TEST(SelectionFile, FolderOrNothing) {
    QTemporaryDir dir;
    SelectionMap map;
    // A folder path, trailing slash included, loads as that folder alone, with state 3 under its
    // normalised name.
    EXPECT_EQ(SelectionFile::Load(dir.path() + u'/', map), SelectionFile::LoadResult::Folder);
    EXPECT_EQ(map.value(dir.path()), QStringLiteral("3"));
    EXPECT_EQ(SelectionFile::Load(dir.filePath(QStringLiteral("none.ams")), map),
              SelectionFile::LoadResult::NotFound);
    // The map filled by the folder call is empty after this failed load, so Load empties the map
    // even when the file is missing.
    EXPECT_TRUE(map.isEmpty());
    // An empty selection file reads as an empty selection.
    Write(dir.filePath(QStringLiteral("empty.ams")), "\xEF\xBB\xBF");
    EXPECT_EQ(SelectionFile::Load(dir.filePath(QStringLiteral("empty.ams")), map),
              SelectionFile::LoadResult::Loaded);
    EXPECT_TRUE(map.isEmpty());
}

// Redundant slashes and "." parts are removed, while ".." stays where it is; names that merely
// contain dots, such as "t0." or "..b", are kept whole.
TEST(SelectionFile, PathsNormalisedWithoutChangingWhatTheyName) {
    const struct {
        const char* path;
        const char* normal;
    } cases[] = {
        {"/a/t0/", "/a/t0"},
        {"/a//t0", "/a/t0"},
        {"/a/./t0/.", "/a/t0"},
        {"//a///t0//", "/a/t0"},
        {"/", "/"},
        {"///", "/"},
        {"/a/../b", "/a/../b"},
        {"/a/t0.", "/a/t0."},
        {"/a/..b/", "/a/..b"},
        {"smb/WORKGROUP", "smb/WORKGROUP"}, // a key of the network places stands as it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionFile::NormalisePath(QString::fromUtf8(c.path)), QString::fromUtf8(c.normal))
            << c.path;
}

TEST(SelectionFile, EntriesCoveredByAFolderWithItsSubfoldersAreDropped) {
    // Builds a map from path and state pairs.
    const auto S = [](std::initializer_list<std::pair<const char*, const char*>> entries) {
        SelectionMap map;
        for (const auto& [path, state] : entries)
            map.insert(QString::fromUtf8(path), QString::fromUtf8(state));
        return map;
    };
    const struct {
        const char* label;
        SelectionMap in, out;
    } cases[] = {
        {"below a 3", S({{"/a", "3"}, {"/a/b", "3"}, {"/a/b/c", "2"}}), S({{"/a", "3"}})},
        {"below a 2 stays", S({{"/a", "2"}, {"/a/b", "3"}}), S({{"/a", "2"}, {"/a/b", "3"}})},
        {"a name prefix is no folder", S({{"/a", "3"}, {"/ab", "2"}}), S({{"/a", "3"}, {"/ab", "2"}})},
        {"the root covers all", S({{"/", "3"}, {"/x", "2"}, {"/y/z", "3"}}), S({{"/", "3"}})},
    };
    for (const auto& c : cases) {
        SelectionMap map = c.in;
        // An entry with state 3 removes every entry below it in the folder tree, while a 2 removes
        // nothing; "/ab" is not below "/a", because only whole path parts count.
        SelectionFile::DropCoveredEntries(map);
        EXPECT_EQ(map, c.out) << c.label;
    }
}

TEST(SelectionFile, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.ams"));
    // Opening a named pipe that has no writer for reading would block, and the timer checks that
    // Load returns well within five seconds.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        SelectionMap map;
        QStringList problems;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(SelectionFile::Load(path, map, nullptr, nullptr, &problems),
                  SelectionFile::LoadResult::NotFound);
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(problems, QStringList{QStringLiteral("It is not a regular file.")}) << path.toStdString();
    }
}

TEST(SelectionFile, OverlongLinesAreSkippedByNumber) {
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns(); // the warning's text
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.ams"));
    // This line is exactly kMaxLineLength bytes long, three for "3|/" plus kMaxLineLength - 3 x's,
    // and it draws no problem; the third line, over a mebibyte long, does.
    const QByteArray longest = "3|/" + QByteArray(SelectionFile::kMaxLineLength - 3, 'x');
    Write(path, "3|" + dir.path().toUtf8() + "\n" + longest + "\n3|/" + QByteArray(1 << 20, 'y') + "\n");
    SelectionMap map;
    QStringList skipped, problems;
    EXPECT_EQ(SelectionFile::Load(path, map, &skipped, nullptr, &problems),
              SelectionFile::LoadResult::Loaded);
    EXPECT_TRUE(map.contains(dir.path()));
    ASSERT_EQ(problems.size(), 1);
    // The message names the offending line by its number, counting from 1.
    EXPECT_TRUE(problems.at(0).startsWith(QStringLiteral("Line 3 "))) << problems.at(0).toStdString();
}

} // namespace
