#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <map>
#include <unistd.h>

namespace {

const QStringList kCrcListing = {
    QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("-c"), QStringLiteral("1420="),
    QStringLiteral("-c"), QStringLiteral("1519=0"), QStringLiteral("-c"), QStringLiteral("1514=0"),
    QStringLiteral("-c"), QStringLiteral("1252=0"), QStringLiteral("-c"), QStringLiteral("1218=1")};

// Name -> CRC32 cell (the last) of every file row of a CSV listing.
std::map<QString, QString> CrcCells(const QString& listing) {
    std::map<QString, QString> cells;
    QStringList rows =
        QString::fromUtf8(ReadFile(listing)).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"));
    rows.removeAll(QString());
    for (const QString& row : rows.mid(1)) {
        if (!row.startsWith(u'/')) // a folder's row
            cells[row.section(u';', 0, 0)] = row.section(u';', -1);
    }
    return cells;
}

// Files of the kernel's pseudo file systems are not read for checksums, wherever the path to them runs:
// /proc/self/pagemap reads without end. Their cells stay empty, and that is no fault of the run.
TEST(PseudoFileSystems, ChecksumsLeaveTheirFilesEmptyAndEndAtOnce) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    WriteFile(tree + QStringLiteral("/f.txt"), "data\n");
    ASSERT_EQ(symlink("/proc/self/pagemap", QFile::encodeName(tree + QStringLiteral("/pagemap")).constData()),
              0);
    ASSERT_EQ(symlink("/sys/kernel/notes", QFile::encodeName(tree + QStringLiteral("/notes")).constData()),
              0);
    const QString crc = QString::fromLatin1(
        RunTool(QStringLiteral("python3"), {QStringLiteral("-c"),
                                            QStringLiteral("import sys, zlib\n"
                                                           "print('%08x' % zlib.crc32(open(sys.argv[1], "
                                                           "'rb').read()))"),
                                            tree + QStringLiteral("/f.txt")})
            .trimmed());
    ASSERT_EQ(crc.size(), 8);

    const struct {
        const char* what;
        QString selected;
    } cases[] = {
        {"links into /proc and /sys from an ordinary folder", tree},
        {"/proc/self", QStringLiteral("/proc/self")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = runner.Home() + QStringLiteral("/sums.csv");
        QElapsedTimer timer;
        timer.start();
        const ProgramResult r =
            runner.Run(QStringList{QStringLiteral("-l"), c.selected, out} + kCrcListing, 30000);
        ASSERT_FALSE(r.crashed) << "still reading after " << timer.elapsed() << " ms";
        EXPECT_EQ(r.exitCode, 0) << r.err.left(600).toStdString();
        EXPECT_FALSE(r.err.contains("computing checksums")) << r.err.left(600).toStdString();
        const std::map<QString, QString> cells = CrcCells(out);
        if (c.selected == tree) {
            EXPECT_EQ(cells, (std::map<QString, QString>{{QStringLiteral("f.txt"), crc},
                                                         {QStringLiteral("notes"), QString()},
                                                         {QStringLiteral("pagemap"), QString()}}));
        } else {
            ASSERT_GT(cells.size(), 20u);
            EXPECT_EQ(cells.count(QStringLiteral("pagemap")), 1u);
            for (const auto& [name, cell] : cells)
                EXPECT_EQ(cell, QString()) << name.toStdString();
        }
    }
}

} // namespace
