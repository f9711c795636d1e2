#include "options/model/SelectionFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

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
    EXPECT_EQ(SelectionFile::Load(dir.path() + u'/', map), SelectionFile::LoadResult::Folder);
    EXPECT_EQ(map.value(dir.path()), QStringLiteral("3"));
    EXPECT_EQ(SelectionFile::Load(dir.filePath(QStringLiteral("none.ams")), map),
              SelectionFile::LoadResult::NotFound);
    EXPECT_TRUE(map.isEmpty());
    // An empty selection file reads as an empty selection.
    Write(dir.filePath(QStringLiteral("empty.ams")), "\xEF\xBB\xBF");
    EXPECT_EQ(SelectionFile::Load(dir.filePath(QStringLiteral("empty.ams")), map),
              SelectionFile::LoadResult::Loaded);
    EXPECT_TRUE(map.isEmpty());
}

} // namespace
