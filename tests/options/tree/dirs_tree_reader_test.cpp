/*
 * Tests for CAmTreeReader. Mount-table text is parsed into top-level entries, and network shares
 * become a three-level group of network node, server and share. Apply updates the model so that
 * only the changed items lose their state. The real reader works on a thread and delivers its
 * results through the Qt event loop. ReadSubfolders is checked against find on a real folder.
 */
#include "model/Globals.h"
#include "options/tree/TreeReader.h"
#include "platform/FileNameCodec.h"
#include "platform/MountTable.h"
#include "tests/options/tree/dirs_tree_helpers.h"
#include "tests/support/removed_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <unistd.h>

namespace {

using Entry = CAmTreeReader::TopLevel;

// Joins the lines the way a mountinfo file holds them, each one ended by a newline.
std::string MountInfo(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The root mount, shared by the mount-table cases.
const std::string kRoot = "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw";

TEST(DirsTreeReader, TopLevelHoldsHomeRootVolumesAndTheNetwork) {
    // The proc, sysfs and tmpfs mounts, /run/lock, the squashfs snap and the second mount on
    // /mnt/my disk all leave no entry. The escaped \040 becomes a space.
    const CAmMountTable mounts = CAmMountTable::Parse(MountInfo({
        kRoot,
        "22 21 0:5 / /proc rw - proc proc rw",
        "23 21 0:6 / /sys rw - sysfs sysfs rw",
        "24 21 0:7 / /tmp rw - tmpfs tmpfs rw",
        "25 21 8:2 / /mnt/my\\040disk rw - ext4 /dev/sdb1 rw",
        "26 21 8:3 / /run/media/u/USB rw - vfat /dev/sdc1 rw",
        "27 21 8:4 / /run/lock rw - ext4 /dev/sdd1 rw",
        "28 21 0:40 / /mnt/nas rw - cifs //nas/data rw",
        "29 21 0:41 / /mnt/nas2 rw - cifs //nas/media rw",
        "30 21 8:2 /sub /mnt/my\\040disk rw - ext4 /dev/sdb1 rw",
        "31 21 7:1 / /snap/core/1 ro - squashfs /dev/loop1 ro",
    }));
    // Fields are text, path, depth and flag. Network and its server have no path, and the shares
    // sit at depth 2 under them with their mount points.
    const QList<Entry> expected{
        {"Home", "/home/u", 0, true},
        {"/", "/", 0, true},
        {"/mnt/my disk", "/mnt/my disk", 0, true},
        {"/run/media/u/USB", "/run/media/u/USB", 0, true},
        {"Network", "", 0, true},
        {"smb://nas", "", 1, true},
        {"data", "/mnt/nas", 2, true},
        {"media", "/mnt/nas2", 2, true},
    };
    // The trailing slash of the home path is dropped in the Home entry.
    EXPECT_EQ(CAmTreeReader::TopLevelEntries(mounts, QStringLiteral("/home/u/"), CAmTreeReader::Labels{}),
              expected);
}

TEST(DirsTreeReader, AMountAddedOrRemovedChangesOnlyItsItem) {
    CAmDirsTreeModel model;
    const QList<Entry> before{{"Home", "/home/u", 0, true},      {"/", "/", 0, true},
                              {"/mnt/usb", "/mnt/usb", 0, true}, {"Network", "", 0, true},
                              {"smb://nas", "", 1, true},        {"data", "/mnt/nas", 2, true}};
    // Entries at depth 1 and 2 nest under Network, so only four rows are top level. That is also
    // why item(3)->child(0)->child(0) is the data share.
    CAmTreeReader::Apply(model, before);
    ASSERT_EQ(model.rowCount(), 4);
    model.Click(model.item(0), true);
    model.Click(model.item(2), true);
    model.Click(model.item(3)->child(0)->child(0), true);
    ASSERT_EQ(model.Selection(), (SelectionMap{{"/home/u", "3"}, {"/mnt/nas", "3"}, {"/mnt/usb", "3"}}));

    // The stick is pulled: its item and its selection go, the rest stays as it was.
    QList<Entry> after = before;
    // Removing /mnt/usb moves Network up to row 2 and drops only the /mnt/usb selection.
    after.removeAt(2);
    CAmTreeReader::Apply(model, after);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.item(2)->text(), QStringLiteral("Network"));
    EXPECT_EQ(model.Selection(), (SelectionMap{{"/home/u", "3"}, {"/mnt/nas", "3"}}));

    // A new volume appears in its place, unselected; a new share rebuilds the network node.
    after.insert(2, {"/mnt/disk", "/mnt/disk", 0, true});
    // The new share rebuilds the whole network node, so the /mnt/nas tick is lost as well. Home
    // keeps its tick.
    after.append({"backup", "/mnt/backup", 2, true});
    CAmTreeReader::Apply(model, after);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.item(2)->text(), QStringLiteral("/mnt/disk"));
    EXPECT_EQ(CAmDirsTreeModel::CheckState(model.item(2)), CHECK_NONE);
    EXPECT_EQ(model.item(3)->child(0)->rowCount(), 2);
    EXPECT_EQ(model.Selection(), (SelectionMap{{"/home/u", "3"}}));
}

TEST(DirsTreeReader, TheMountsAreReadOnAThreadAndAppliedThroughTheEventLoop) {
    TestApp();
    // The text table is set up only if no earlier test in this process did it.
    if (Globals().m_columns.empty())
        Globals().InitTextTableAndColumns();
    CAmDirsTreeModel model;
    CAmTreeReader reader(&model);
    EXPECT_TRUE(reader.WatchMounts());
    reader.Start();
    // Results arrive as events, so before the loop runs the model is still empty.
    EXPECT_EQ(model.rowCount(), 0); // nothing touched the model from the reading thread yet
    // Events are processed in 50 ms steps until rows appear or 20 seconds pass.
    QDeadlineTimer deadline(20000);
    while (model.rowCount() == 0 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Only the depth-0 entries become rows, so only those are compared with the model's rows.
    const QList<Entry> expected = CAmTreeReader::TopLevelEntries(CAmMountTable::Read(), QDir::homePath(),
                                                                 CAmTreeReader::Labels::Current());
    QStringList texts, expectedTexts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.item(row)->text());
    for (const Entry& entry : expected)
        if (entry.depth == 0)
            expectedTexts.append(entry.text);
    EXPECT_EQ(texts, expectedTexts);
    EXPECT_TRUE(texts.contains(QStringLiteral("/")));
}

// The folder holds b (with inner), A, c, .hidden, a plain file, a symbolic link to b, and a folder
// whose name byte is not valid UTF-8. Five folders are expected, and only b has subfolders.
TEST(DirsTreeReader, SubfoldersMatchFind) {
    CTempFolder dir;
    const QString root = dir.path();
    for (const char* folder : {"b/inner", "A", "c", ".hidden"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(folder)));
    QFile file(root + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(symlink((root + QStringLiteral("/b")).toUtf8().constData(),
                      (root + QStringLiteral("/link")).toUtf8().constData()),
              0);
    // EncodeFileName gives the bytes on disk, and a raw non-UTF-8 byte is appended to them.
    const std::string latin1 = EncodeFileName(root) + "/caf\xE9";
    ASSERT_EQ(mkdir(latin1.c_str(), 0700), 0);

    const auto folders = CAmTreeReader::ReadSubfolders(root);
    ASSERT_TRUE(folders.has_value());
    QStringList names;
    for (const auto& folder : *folders) {
        names.append(folder.name);
        EXPECT_EQ(folder.hasSubfolders, folder.name == QStringLiteral("b")) << folder.name.toStdString();
    }
    QProcess find;
    // find -type d lists the directories one level down without following the link, each name
    // ended by NUL.
    find.start(QStringLiteral("find"),
               {root, QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-maxdepth"),
                QStringLiteral("1"), QStringLiteral("-type"), QStringLiteral("d"), QStringLiteral("-printf"),
                QStringLiteral("%f\\0")});
    ASSERT_TRUE(find.waitForFinished(20000));
    QStringList fromFind;
    for (const QByteArray& name : find.readAllStandardOutput().split('\0'))
        if (!name.isEmpty())
            fromFind.append(DecodeFileName(std::string_view(name.constData(), size_t(name.size()))));
    // Sorts case-insensitively and breaks ties case-sensitively, the order in which ReadSubfolders
    // returns its list.
    std::sort(fromFind.begin(), fromFind.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    EXPECT_EQ(names, fromFind);
    EXPECT_EQ(names.size(), 5);
    // A folder that does not exist gives no value at all, not an empty list.
    EXPECT_FALSE(CAmTreeReader::ReadSubfolders(root + QStringLiteral("/no such")).has_value());
}

} // namespace
