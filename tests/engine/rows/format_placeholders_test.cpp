/*
 * Checks the listing summary texts and the expansion of placeholders in a listing title, including
 * disk totals over the selected folders. Engine() gives each test a fresh listing engine with
 * fixed patterns, separators, a fixed listing time and UTC. The global text table and columns are
 * built on first use. Disk placeholders go through a query callback, which FakeDisks supplies in
 * most tests; the last test uses the real file systems and compares the totals with stat.
 */
#include "engine/rows/CellFormatting.h"
#include "engine/rows/ListingSummary.h"
#include "engine/rows/Placeholders.h"
#include "engine/run/ListingEngine.h"
#include "model/Globals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <cstdlib>
#include <ctime>

namespace {

std::unique_ptr<CAmListingEngine> Engine() {
    // The globals are filled only while the column list is empty, so several tests in one process
    // share one initialisation.
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    auto engine = std::make_unique<CAmListingEngine>();
    engine->m_settings.m_options.m_strDatePattern = QStringLiteral("%d-%m-%Y");
    engine->m_settings.m_options.m_strTimePattern = QStringLiteral("%H:%M:%S");
    engine->m_settings.m_options.m_chThousandSep = QLatin1Char(',');
    engine->m_counters.m_ftListingTime = FileTimeFromUnixSeconds(1700000000); // 2023-11-14 22:13:20 UTC
    setenv("TZ", "UTC", 1);
    tzset();
    return engine;
}

// A fake file-system query: paths under /a and /b are two volumes, anything else fails.
struct FakeDisks {
    int calls = 0;
    DiskQuery Query() {
        return [this](const QString& path, uint64_t& device, AmDiskSpace& space) {
            ++calls;
            if (path.startsWith(QLatin1String("/a"))) {
                device = 1;
                space = {10ULL << 30, 5ULL << 30};
                return true;
            }
            if (path.startsWith(QLatin1String("/b"))) {
                device = 2;
                space = {3ULL << 30, 1ULL << 30};
                return true;
            }
            return false;
        };
    }
};

} // namespace

TEST(ListingSummary, BuiltFromTheTextTable) {
    auto engine = Engine();
    engine->m_settings.m_options.m_nSizeDisplay = SizeKilo;
    // 1263616 bytes are exactly 1234 KiB, so with SizeKilo the line reads "1,234 KB".
    BuildSummary(engine->m_counters, engine->m_settings.m_options, engine->m_services.m_problems, 12, 345,
                 1263616);
    EXPECT_EQ(engine->m_counters.m_strSummary[SUMMARY_LINE],
              QStringLiteral("Directories: 12, Files: 345, Size: 1,234 KB"));
    EXPECT_EQ(engine->m_counters.m_strSummary[SUMMARY_FILES], QStringLiteral("345"));
    EXPECT_EQ(engine->m_counters.m_strSummary[SUMMARY_FOLDERS], QStringLiteral("12"));
    engine->m_settings.m_options.m_nSizeDisplay = SizeBytes;
    // With sizes in bytes, thousand grouping still applies to the directory count, and a zero size
    // keeps its B unit.
    BuildSummary(engine->m_counters, engine->m_settings.m_options, engine->m_services.m_problems, 1000, 0, 0);
    EXPECT_EQ(engine->m_counters.m_strSummary[SUMMARY_LINE],
              QStringLiteral("Directories: 1,000, Files: 0, Size: 0 B"));
}

TEST(Placeholders, ReplacedInOrderAndCaseSensitive) {
    auto engine = Engine();
    BuildSummary(engine->m_counters, engine->m_settings.m_options, engine->m_services.m_problems, 2, 30,
                 4096);
    FakeDisks disks;
    // Placeholder names match case-sensitively, so %Date and %TIME stay while %am expands. A
    // placeholder repeated back to back expands each time.
    struct Case {
        const char* title;
        const char* expected;
    } cases[] = {
        {"No placeholders here", "No placeholders here"},
        {"%date %time", "14-11-2023 22:13:20"},
        {"%dirs/%files/%size", "2/30/4,096 B"},
        {"%Date %TIME %am", "%Date %TIME Ambrelon v2.32"},
        {"%files%files", "3030"},
    };
    for (const Case& c : cases) {
        engine->m_settings.m_options.m_strTitle = QString::fromLatin1(c.title);
        EXPECT_EQ(ExpandPlaceholders(engine->m_settings, engine->m_counters, disks.Query()),
                  QString::fromLatin1(c.expected))
            << c.title;
    }
    EXPECT_EQ(disks.calls, 0) << "no volume is queried without a disk placeholder";
    // The title option is only read; expansion returns a new string and leaves the option
    // unchanged.
    EXPECT_EQ(engine->m_settings.m_options.m_strTitle, QStringLiteral("%files%files"));
}

TEST(Placeholders, DiskSumsCountEachVolumeOnce) {
    auto engine = Engine();
    // Both /a folders are on device 1 and count once, and /b adds device 2. smb/server fails the
    // query and adds nothing. The totals are 10 + 3 = 13 GiB, with 5 + 1 = 6 GiB free.
    engine->m_settings.m_selection.insert(QStringLiteral("/a/one"), QStringLiteral("3"));
    engine->m_settings.m_selection.insert(QStringLiteral("/a/two"), QStringLiteral("2"));
    engine->m_settings.m_selection.insert(QStringLiteral("/b"), QStringLiteral("3"));
    engine->m_settings.m_selection.insert(QStringLiteral("smb/server"), QStringLiteral("3"));
    FakeDisks disks;
    engine->m_settings.m_options.m_nSizeDisplay = SizeGiga;
    engine->m_settings.m_options.m_nSizePrecision = 1;
    engine->m_settings.m_options.m_strTitle = QStringLiteral("%disksize|%diskfree|%DISKSIZE|%DISKFREE");
    EXPECT_EQ(ExpandPlaceholders(engine->m_settings, engine->m_counters, disks.Query()),
              QStringLiteral("13.0 GB|6.0 GB|13.0 GB|6.0 GB"));
    engine->m_settings.m_options.m_nSizeDisplay = SizeBytes;
    engine->m_settings.m_options.m_nSizePrecision = 0;
    // In bytes, 13 GiB is 13 × 1,073,741,824 = 13,958,643,712. The upper-case names keep the GB
    // unit with the current precision, here 0 decimals.
    EXPECT_EQ(ExpandPlaceholders(engine->m_settings, engine->m_counters, disks.Query()),
              QStringLiteral("13,958,643,712 B|6,442,450,944 B|13 GB|6 GB"));

    engine->m_settings.m_selection.clear();
    engine->m_settings.m_selection.insert(QStringLiteral("/a"), QStringLiteral("3"));
    engine->m_settings.m_options.m_strTitle = QStringLiteral("%DISKFREE");
    EXPECT_EQ(ExpandPlaceholders(engine->m_settings, engine->m_counters, disks.Query()),
              QStringLiteral("5 GB"));
    engine->m_settings.m_selection.clear();
    // With nothing selected, the sum is zero and prints as "0 B".
    EXPECT_EQ(ExpandPlaceholders(engine->m_settings, engine->m_counters, disks.Query()),
              QStringLiteral("0 B"));
}

TEST(Placeholders, RealVolumesAgreeWithStat) {
    // Two folders of one file system count once; a second file system adds its own numbers.
    const QString tmp = QDir::tempPath();
    const QStringList roots = {tmp, QStringLiteral("/dev/shm")};
    if (!QDir(roots[1]).exists())
        GTEST_SKIP() << "no /dev/shm";
    QProcess stat;
    // GNU stat -f prints total blocks, free blocks, fundamental block size and file system id for
    // each path. The id decides which lines belong to the same file system.
    stat.start(QStringLiteral("stat"), {QStringLiteral("-f"), QStringLiteral("-c"),
                                        QStringLiteral("%b %f %S %i"), roots[0], roots[1]});
    ASSERT_TRUE(stat.waitForFinished(10000));
    const QStringList lines =
        QString::fromLatin1(stat.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    uint64_t total = 0;
    uint64_t free = 0;
    QStringList seen;
    for (const QString& line : lines) {
        const QStringList f = line.split(u' ');
        // A file system already seen is skipped, so each one adds its blocks times block size
        // once.
        if (seen.contains(f[3]))
            continue;
        seen << f[3];
        total += f[0].toULongLong() * f[2].toULongLong();
        free += f[1].toULongLong() * f[2].toULongLong();
    }
    auto engine = Engine();
    engine->m_settings.m_selection.insert(tmp, QStringLiteral("3"));
    // The same folder, spelled through its parent, must be recognised as the same volume and must
    // not double the totals.
    engine->m_settings.m_selection.insert(tmp + QStringLiteral("/../") + QDir(tmp).dirName(),
                                          QStringLiteral("2"));
    engine->m_settings.m_selection.insert(roots[1], QStringLiteral("3"));
    const AmDiskSpace sum = SelectionDiskSpace(engine->m_settings.m_selection);
    EXPECT_EQ(sum.totalBytes, total);
    // Free space moves while other tests write; allow what a busy machine changes in a moment.
    EXPECT_NEAR(static_cast<double>(sum.freeBytes), static_cast<double>(free), 512.0 * 1024 * 1024);
}
