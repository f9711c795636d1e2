/*
 * Tests how volume roots are found from mount tables, how mounted network file systems are listed
 * as protocols, then servers, then shares, and how paths are checked before a scan. Mount tables
 * are either parsed from mountinfo-style text or read from the running system. Items runs one
 * CMorNetFind search to its end and collects name-to-path pairs. StatMountPoint runs coreutils
 * stat so that real mount points can be compared with GetRootPath.
 */
#include "engine/scan/MorNetFind.h"
#include "engine/scan/PreparePath.h"
#include "platform/MountTable.h"
#include "tests/support/scan_fixture_helpers.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <map>

namespace {

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// The entries of a search as name -> path.
std::map<QString, QString> Items(const QString& key, const CAmMountTable& mounts, bool* started = nullptr) {
    // FindNextFile is called before each entry is read, so the entry it steps onto is recorded
    // even when it returns false; that is the last one.
    std::map<QString, QString> items;
    CMorNetFind find;
    bool more = find.FindNetFile(key, mounts);
    if (started)
        *started = more;
    while (more) {
        more = find.FindNextFile();
        if (find.IsDots())
            continue;
        // Entries of a network listing must be folders; entries of an ordinary file search under a
        // share path are not checked.
        EXPECT_TRUE(find.MatchesMask(kAttrDirectory) || !find.IsNetworkEnumeration());
        items[find.GetFileName()] = find.GetFilePath();
    }
    return items;
}

QString StatMountPoint(const QString& path) {
    QProcess stat;
    stat.start(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%m"), path});
    // If stat does not finish within ten seconds or fails, the output is empty, which the caller's
    // ASSERT_FALSE catches.
    stat.waitForFinished(10000);
    return QString::fromUtf8(stat.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(MountTable, ParsesMountinfoLines) {
    const CAmMountTable table =
        CAmMountTable::Parse("21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                             "30 27 8:1 / /mnt/data rw shared:1 - ext4 /dev/sda1 rw\n"
                             "31 27 8:2 /sub /mnt/my\\040disk rw - vfat /dev/sdb1 rw\n"
                             "garbage line\n"
                             "27 1 8:3 / / rw - ext4 /dev/root rw\n");
    ASSERT_EQ(table.Entries().size(), 4);
    const MountEntry& disk = table.Entries()[2];
    EXPECT_EQ(disk.mountPoint, QStringLiteral("/mnt/my disk"));
    EXPECT_EQ(disk.root, QStringLiteral("/sub"));
    EXPECT_EQ(disk.fsType, QStringLiteral("vfat"));
    EXPECT_EQ(disk.source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(table.Entries()[1].fsType, QStringLiteral("ext4")); // after an optional field
    struct Case {
        const char* path;
        const char* root;
        bool isRoot;
    } cases[] = {
        {"/mnt/data", "/mnt/data", true},
        {"/mnt/data/", "/mnt/data", true},
        {"/mnt/data/x/y", "/mnt/data", false},
        {"/mnt/database", "/", false}, // a folder boundary, not text
        {"/mnt/my disk/a", "/mnt/my disk", false},
        {"/", "/", true},
        {"/proc/self", "/proc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each path gets the longest mount point that covers it folder by folder: /mnt/database
        // falls to / even though its text begins with /mnt/data. A trailing slash still counts as
        // the root itself.
        EXPECT_EQ(GetRootPath(QString::fromUtf8(c.path), table), QString::fromUtf8(c.root));
        EXPECT_EQ(IsRootPath(QString::fromUtf8(c.path), table), c.isRoot);
    }
    // A relative path has no volume: the result is empty and it is not a root.
    EXPECT_EQ(GetRootPath(QStringLiteral("relative"), table), QString());
    EXPECT_FALSE(IsRootPath(QStringLiteral("relative"), table));
}

// The volume root of real paths agrees with coreutils' stat %m.
TEST(MountTable, RootPathAgreesWithStat) {
    const QString paths[] = {QStringLiteral("/"), QStringLiteral("/proc/self"), QStringLiteral("/dev"),
                             QStringLiteral("/tmp"), QStringLiteral(AM_SOURCE_DIR)};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QString expected = StatMountPoint(path);
        ASSERT_FALSE(expected.isEmpty());
        // Called without a table, GetRootPath uses the system's current mounts.
        EXPECT_EQ(GetRootPath(path), expected);
        EXPECT_TRUE(IsRootPath(expected));
    }
}

TEST(MorNetFind, ListsMountedNetworkFileSystemsByProtocolAndServer) {
    ScanFixture fx;
    for (const char* folder : {"m1", "m2", "m3", "m4", "m5", "gvfs", "gvfs/smb-share:server=srv,share=music",
                               "gvfs/sftp:host=web.example,user=u", "gvfs/mtp:host=phone"})
        fx.Folder(folder);
    fx.File("m1/report.txt", 5);
    const std::string r = fx.Root();
    // Protocols come from cifs and smb3 (smb:), nfs4 (nfs:) and fuse.sshfs (sftp:), and from gvfs
    // subfolders below the gvfsd-fuse mount. The ext4 mount and the mtp subfolder add nothing.
    const std::string text =
        "40 27 0:50 / " + r + "/m1 rw - cifs //srv/docs rw\n" + "41 27 0:51 / " + r +
        "/m2 rw - smb3 //SRV/public rw\n" + "42 27 0:52 / " + r + "/m3 rw - nfs4 nas:/export/media rw\n" +
        "43 27 0:53 / " + r + "/m4 rw - fuse.sshfs me@box: rw\n" + "44 27 0:54 / " + r +
        "/m5 rw - ext4 /dev/sdc1 rw\n" + "45 27 0:55 / " + r + "/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n";
    const CAmMountTable table = CAmMountTable::Parse(text);

    const auto protocols = Items(QString(), table);
    EXPECT_EQ(protocols,
              (std::map<QString, QString>{{"nfs:", "nfs:"}, {"sftp:", "sftp:"}, {"smb:", "smb:"}}));
    const auto servers = Items(QStringLiteral("smb:"), table);
    // //srv/docs and //SRV/public merge into a single server entry.
    EXPECT_EQ(servers, (std::map<QString, QString>{{"//srv", "smb://srv"}})); // server names ignore case
    const auto shares = Items(QStringLiteral("smb://srv"), table);
    EXPECT_EQ(shares,
              (std::map<QString, QString>{{"docs", Text(r + "/m1")},
                                          {"public", Text(r + "/m2")},
                                          {"music", Text(r + "/gvfs/smb-share:server=srv,share=music")}}));
    EXPECT_EQ(Items(QStringLiteral("nfs://nas"), table),
              (std::map<QString, QString>{{"/export/media", Text(r + "/m3")}}));
    EXPECT_EQ(Items(QStringLiteral("sftp:"), table),
              (std::map<QString, QString>{{"//box", "sftp://box"}, {"//web.example", "sftp://web.example"}}));
    // The sshfs source me@box: names no remote folder, so its share is listed as ~.
    EXPECT_EQ(Items(QStringLiteral("sftp://box"), table),
              (std::map<QString, QString>{{"~", Text(r + "/m4")}}));

    // A share's path is an ordinary folder, searched as files.
    const auto files = Items(Text(r + "/m1/*.*"), table);
    EXPECT_EQ(files.count("report.txt"), 1u);

    // started begins true, so the later EXPECT_FALSE proves Items wrote false.
    bool started = true;
    Items(QStringLiteral("smb://nobody"), table, &started);
    EXPECT_FALSE(started);
    Items(QStringLiteral("afp:"), table, &started);
    EXPECT_FALSE(started);
    EXPECT_TRUE(CMorNetFind::IsNetworkKey(QStringLiteral("smb://srv")));
    EXPECT_FALSE(CMorNetFind::IsNetworkKey(QStringLiteral("/smb:")));
    EXPECT_FALSE(CMorNetFind::IsNetworkKey(QStringLiteral("smb://srv/share")));
}

TEST(PreparePath, ChecksFoldersFilesAndLongPaths) {
    ScanFixture fx;
    fx.File("file.txt", 1);
    fx.Folder("long");
    // Builds a deep chain of folders under long, so the last check covers a very long path.
    const std::string deep = fx.LongChain("long", 4300);
    const QString root = fx.RootPath();
    EXPECT_EQ(PreparePathThreadProc(root), 0);
    EXPECT_EQ(PreparePathThreadProc(root + QStringLiteral("/file.txt")), 0);
    // Failures are returned as errno values, so a missing path yields ENOENT.
    EXPECT_EQ(PreparePathThreadProc(root + QStringLiteral("/missing")), ENOENT);
    EXPECT_EQ(PreparePathThreadProc(root + QStringLiteral("/file.txt/below")), 0); // its folder is ready
    EXPECT_EQ(PreparePathThreadProc(root + QLatin1Char('/') + Text(deep)), 0);
    EXPECT_EQ(PreparePathThreadProc(QStringLiteral("relative")), ENOENT);
}
