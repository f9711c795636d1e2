// A command-line listing with archives listed as folders, of ZIP archives whose entry names are longer than
// a path usually is: every entry is listed under its whole name, the folders its name passes through
// included, as `unzip -Z1` names the entries.

#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <set>
#include <string>

namespace {

// Writes the archives: per archive, its entries (each a file of one byte, or a folder for a name ending in
// '/').
const char* const kArchives = R"PY(
import os, sys, zipfile
tree = sys.argv[1]
os.makedirs(tree)
deep = "/".join("d%03d" % i for i in range(260))  # 1,299 bytes
archives = {
    # Two files whose names pass 1,040 bytes at a folder's slash, beside a short one.
    "deep.zip": [deep + "/one.txt", deep + "/two.txt", "short.txt"],
    # The same, one folder down: the names pass 1,040 bytes inside a folder's name.
    "shifted.zip": ["x/" + deep + "/one.txt", "x/" + deep + "/two.txt"],
    # One file 520 folders down, its name 1,045 bytes.
    "flat.zip": ["a/" * 520 + "f.txt"],
    # A name of 4,000 bytes whose last folder has a two-byte character at every byte position.
    "wide.zip": ["w/" + "\u00e9" * 1999 + "/e.txt", "w/x" + "\u00e9" * 1999 + "/e.txt"],
}
for name, entries in archives.items():
    with zipfile.ZipFile(os.path.join(tree, name), "w") as z:
        for entry in entries:
            z.writestr(entry, b"" if entry.endswith("/") else b"1")
print("ok")
)PY";

// The paths a listing of the tree must hold: the tree, each archive as a folder, every folder an entry's
// name passes through and every file, from `unzip -Z1`.
std::set<QString> ExpectedPaths(const QString& tree) {
    std::set<QString> paths{tree};
    for (const QString& archive : QDir(tree).entryList({QStringLiteral("*.zip")}, QDir::Files)) {
        const QString root = tree + u'/' + archive;
        paths.insert(root);
        const QByteArray names = RunTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), root});
        for (const QString& name : QString::fromUtf8(names).split(u'\n', Qt::SkipEmptyParts)) {
            QString path = root;
            for (const QString& segment : name.split(u'/', Qt::SkipEmptyParts)) {
                path += u'/' + segment;
                paths.insert(path);
            }
        }
    }
    return paths;
}

// The paths of a CSV listing: folder rows name their whole path (ending in '/'), file rows their name in
// the folder above them.
std::set<QString> ListedPaths(const QString& csv) {
    std::set<QString> paths;
    QString folder;
    const QStringList rows = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const qsizetype header = rows.indexOf(QStringLiteral("Name;Count;Size;Last write date;Attributes"));
    for (qsizetype i = header + 1; header >= 0 && i < rows.size(); ++i) {
        const QString name = rows[i].section(u';', 0, 0);
        if (name.startsWith(u'/') && name.endsWith(u'/')) {
            folder = name.chopped(1);
            paths.insert(folder);
        } else {
            paths.insert(folder + u'/' + name);
        }
    }
    return paths;
}

// The paths of one set missing from the other, each shortened to its end.
std::string Missing(const std::set<QString>& from, const std::set<QString>& in) {
    std::string text;
    for (const QString& path : from) {
        if (!in.count(path))
            text += "  ..." + path.right(60).toStdString() + " (" + std::to_string(path.size()) + " chars)\n";
    }
    return text;
}

TEST(ArchiveLongNames, EntriesAreListedUnderTheirWholeNamesLikeUnzip) {
    if (RunTool(QStringLiteral("unzip"), {QStringLiteral("-v")}).isEmpty())
        GTEST_SKIP() << "unzip missing";
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    ASSERT_EQ(RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(kArchives), tree}),
              QByteArray("ok\n"));
    const std::set<QString> expected = ExpectedPaths(tree);
    // The tree, 4 archives, the folders in them (260 + 261 + 520 + 3) and 8 files.
    ASSERT_EQ(expected.size(), 1u + 4 + 1044 + 8);

    const QString out = runner.Home() + QStringLiteral("/out.csv");
    const ProgramResult r = runner.Run(
        {QStringLiteral("-l"), tree, out, QStringLiteral("-c"), QStringLiteral("1414=1"),
         QStringLiteral("-c"), QStringLiteral("1518=1"), QStringLiteral("-c"), QStringLiteral("1420=")});
    ASSERT_FALSE(r.crashed);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << "..." << r.err.right(300).toStdString();
    const QString csv = QString::fromUtf8(ReadFile(out));
    const std::set<QString> listed = ListedPaths(csv);
    EXPECT_TRUE(listed == expected) << "not listed:\n"
                                    << Missing(expected, listed) << "listed, but no entry's path:\n"
                                    << Missing(listed, expected);
    // The summary counts them all (its numbers grouped in thousands by the locale).
    QString summary = csv.section(QStringLiteral("\r\n"), 1, 1);
    summary.removeIf([](QChar c) { return c.isSpace(); });
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Directories:1049,Files:8,"))) << summary.toStdString();
}

} // namespace

// An entry nested deeper than the listing goes is left out and counted in one problem of its archive; the
// entries at that depth and above are listed. The deepest name the format holds (32,767 folders in 65,535
// bytes) is among the refused, each of whose folders would be a row with its whole path.
TEST(ArchiveLongNames, EntriesDeeperThanTheLimitAreCountedNotListed) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    ASSERT_EQ(RunTool(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"PY(
import os, sys, zipfile
os.makedirs(sys.argv[1])
with zipfile.ZipFile(os.path.join(sys.argv[1], "deep.zip"), "w") as z:
    z.writestr("a/" * 1024 + "file.txt", b"1")
    z.writestr("b/" * 1024, b"")
    z.writestr("c/" * 1025 + "file.txt", b"1")
    z.writestr("e/" * 1025, b"")
    z.writestr("z/" * 32767 + "f", b"1")
    z.writestr("top.txt", b"1")
print("ok")
)PY"),
                                                  tree}),
              QByteArray("ok\n"));
    const QString out = runner.Home() + QStringLiteral("/out.csv");
    const ProgramResult r = runner.Run(
        {QStringLiteral("-l"), tree, out, QStringLiteral("-c"), QStringLiteral("1414=1"),
         QStringLiteral("-c"), QStringLiteral("1518=1"), QStringLiteral("-c"), QStringLiteral("1420=")});
    ASSERT_FALSE(r.crashed);
    ASSERT_EQ(r.exitCode, 0) << r.err.right(300).toStdString();
    EXPECT_EQ(QString::fromUtf8(r.err).trimmed(),
              QStringLiteral("ambrelon: the listing was written, with these problems:\n  ") + tree +
                  QStringLiteral(
                      "/deep.zip: reading the archive: entries nested more than 1024 folders deep are not "
                      "listed: 3"));
    std::set<QString> expected{tree, tree + QStringLiteral("/deep.zip"),
                               tree + QStringLiteral("/deep.zip/top.txt")};
    for (const char* top : {"a", "b"}) {
        QString folder = tree + QStringLiteral("/deep.zip");
        for (int level = 0; level < 1024; ++level)
            expected.insert(folder += u'/' + QLatin1String(top));
    }
    expected.insert(tree + QStringLiteral("/deep.zip") + QStringLiteral("/a").repeated(1024) +
                    QStringLiteral("/file.txt"));
    const std::set<QString> listed = ListedPaths(QString::fromUtf8(ReadFile(out)));
    EXPECT_TRUE(listed == expected) << "not listed:\n"
                                    << Missing(expected, listed) << "listed, but not expected:\n"
                                    << Missing(listed, expected);
}
