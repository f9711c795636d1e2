/*
 * Tests for SelectionFile. A tree's selection is saved and read back, both by an outside reader
 * and by Load, and is then applied to a fresh tree. The file holds a UTF-8 mark followed by
 * "state|path" lines. Save refuses paths with line breaks and leaves the old file untouched. The
 * tests also cover how a default listing name is chosen and how the text is decoded by its mark.
 */
#include "model/Globals.h"
#include "options/model/SelectionFile.h"
#include "options/tree/DirsTreeModel.h"
#include "options/tree/TreeReader.h"
#include "platform/FileNameCodec.h"
#include "tests/support/removed_tree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <sys/stat.h>

namespace {

// A folder whose name is not valid UTF-8 ("caf\xE9", Latin-1).
QString MakeLatin1Folder(const QString& parent) {
    // The raw bytes become a QString and are encoded back for mkdir. The function returns the
    // QString path that the tree uses.
    const QString name = DecodeFileName(std::string_view("caf\xE9", 4));
    const std::string bytes = EncodeFileName(parent + QStringLiteral("/") + name);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(mkdir(bytes.c_str(), 0700), 0);
    return parent + QStringLiteral("/") + name;
}

TEST(DirsTreeSelection, ASavedSelectionIsReadBackAndAppliedToATree) {
    CTempFolder dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/a/a1")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/b c")));
    const QString latin1 = MakeLatin1Folder(root);

    CAmDirsTreeModel tree;
    // The lister reads the real disk, so SelectPath can descend into folders that have not been
    // read yet.
    tree.SetFolderLister(CAmTreeReader::MakeFolderLister(10000));
    tree.AddTopLevel(QStringLiteral("t"), root, true);
    ASSERT_TRUE(tree.SelectPath(root + QStringLiteral("/a/a1"), true));
    ASSERT_TRUE(tree.SelectPath(root + QStringLiteral("/b c"), false));
    ASSERT_TRUE(tree.SelectPath(latin1, true));
    const SelectionMap saved = tree.Selection();
    ASSERT_EQ(saved.size(), 3);

    const QString file = dir.filePath(QStringLiteral("s.ams"));
    QString error;
    ASSERT_TRUE(SelectionFile::Save(file, saved, &error)) << error.toStdString();

    // Python reads it the same way: a UTF-8 mark, "state|path" lines, undecodable bytes kept.
    QProcess python;
    // The script strips the mark, keeps undecodable bytes through surrogateescape, splits each
    // line at its first '|', and prints "state path" with the original bytes and a NUL after each.
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys\n"
                        "t = open(sys.argv[1], encoding='utf-8-sig', errors='surrogateescape').read()\n"
                        "for l in t.split('\\n')[:-1]: s, p = l.split('|', 1); "
                        "sys.stdout.buffer.write(s.encode() + b' ' + p.encode('utf-8', 'surrogateescape') "
                        "+ b'\\0')\n"),
         file});
    ASSERT_TRUE(python.waitForFinished(20000));
    QStringList fromPython;
    for (const QByteArray& item : python.readAllStandardOutput().split('\0'))
        if (!item.isEmpty())
            fromPython.append(DecodeFileName(std::string_view(item.constData(), size_t(item.size()))));
    QStringList expected;
    // Expected in map order: equality shows that the file lines follow the map's key order.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        expected.append(it.value() + QStringLiteral(" ") + it.key());
    EXPECT_EQ(fromPython, expected);

    SelectionMap loaded;
    ASSERT_EQ(SelectionFile::Load(file, loaded), SelectionFile::LoadResult::Loaded);
    EXPECT_EQ(loaded, saved);

    // Applied to a fresh tree, and a second time on top: the same selection, nothing toggled off.
    CAmDirsTreeModel other;
    other.SetFolderLister(CAmTreeReader::MakeFolderLister(10000));
    other.AddTopLevel(QStringLiteral("t"), root, true);
    // The fresh tree starts unread, so applying the map has to expand it through the lister to
    // reach each saved path.
    other.ApplySelection(loaded, false);
    EXPECT_EQ(other.Selection(), saved);
    other.ApplySelection(loaded, false);
    EXPECT_EQ(other.Selection(), saved);
}

TEST(DirsTreeSelection, APathWithALineBreakIsRefused) {
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns(); // the refusal's text
    CTempFolder dir;
    const QString file = dir.filePath(QStringLiteral("s.ams"));
    // A good file is written first so that the refused saves can be checked against it.
    ASSERT_TRUE(SelectionFile::Save(file, SelectionMap{{"/old", "3"}}));
    // The \n or \r would start a line of its own if it were written.
    for (const char* bad : {"/x\n3|/", "/x\ry"}) {
        QString error;
        EXPECT_FALSE(
            SelectionFile::Save(file, SelectionMap{{"/fine", "3"}, {QString::fromLatin1(bad), "2"}}, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("line break"))) << error.toStdString();
        QFile f(file); // the old file stays as it was
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Still the mark and the one old line, so the path is refused before anything is written.
        EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF"
                                          "3|/old\n"));
    }
}

TEST(DirsTreeSelection, AnEmptySelectionIsTheMarkAlone) {
    CTempFolder dir;
    const QString file = dir.filePath(QStringLiteral("s.ams"));
    ASSERT_TRUE(SelectionFile::Save(file, SelectionMap{}));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Only the three-byte UTF-8 mark, with no lines.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF"));
}

// Empty and root-only maps give "Listing". Otherwise the last part of the first path in
// case-insensitive order is used: "/a/Docs" wins over "/B/alpha", and "/a:b" over "/Z". The ':' is
// dropped, which gives "ab".
TEST(DirsTreeSelection, DefaultListingName) {
    const struct {
        SelectionMap map;
        const char* name;
    } cases[] = {
        {{}, "Listing"},
        {{{"/", "3"}}, "Listing"},
        {{{"/home/u/Docs", "3"}}, "Docs"},
        {{{"/b/zeta", "3"}, {"/B/alpha", "2"}, {"/a/Docs", "2"}}, "Docs"},
        {{{"/Z", "3"}, {"/a:b", "3"}}, "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionFile::DefaultListingName(c.map), QString::fromLatin1(c.name)) << c.name;
}

// The parent folder does not exist, so the save fails and fills in the error text.
TEST(DirsTreeSelection, AFailedSaveIsReported) {
    CTempFolder dir;
    QString error;
    EXPECT_FALSE(
        SelectionFile::Save(dir.filePath(QStringLiteral("missing/s.ams")), SelectionMap{{"/", "3"}}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DirsTreeSelection, TextIsDecodedByItsMark) {
    const QString latin1 = DecodeFileName(std::string_view("/caf\xE9", 5));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF"
                                       "3|/caf\xE9\n")},
        {"UTF-8 without mark", QByteArray("3|/caf\xE9\n")},
    };
    // With or without the mark, the invalid byte decodes as DecodeFileName decodes it.
    for (const auto& c : cases)
        EXPECT_EQ(SelectionFile::DecodeSelectionText(c.bytes),
                  QStringLiteral("3|") + latin1 + QStringLiteral("\n"))
            << c.name;
    const QString text = QStringLiteral("2|/a b\r\n");
    QByteArray utf16("\xFF\xFE");
    // After the FF FE mark, the code units are appended as they lie in memory; the CRLF comes back
    // unchanged.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(SelectionFile::DecodeSelectionText(utf16), text);
}

} // namespace
