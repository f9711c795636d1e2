#include "engine/db/DirInfo.h"
#include "engine/properties/PropertyPasses.h"
#include "engine/run/ListingEngine.h"
#include "tests/engine/db/listing_db_tree_helpers.h"
#include "tests/engine/properties/pe_builder_helpers.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<failed: ") + QString::fromUtf8(p.readAllStandardError()) + u'>';
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString Python() {
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// The eight checksums of every file and folder of a tree, by rhash, with the folder rule written in
// Python: a folder's digest is the digest of its children's digests sorted bytewise and concatenated
// (CRC-32 values least significant byte first). Files that are not regular are never read: they have
// no digests, and add none to their folder's.
const char* kTreeOracle = R"(
import os, subprocess, sys, tempfile
fmt = '%c %m %h %{sha-256} %{sha-512} %{sha3-256} %{sha3-512} %w'
def digests(data):
    p = os.path.join(tmp, 'd')
    open(p, 'wb').write(data)
    out = subprocess.run(['rhash', '-p', fmt, p], capture_output=True, check=True).stdout.split()
    return [bytes.fromhex(h.decode()) for h in out]
def walk(folder):
    children = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path):
            children.append(walk(path))
        else:
            d = digests(open(path, 'rb').read()) if os.path.isfile(path) else [b''] * 8
            print(path + '\t' + ' '.join(x.hex() for x in d))
            children.append(d)
    result = []
    for k in range(8):
        items = sorted(c[k] for c in children)
        data = b''.join(i[::-1] for i in items if len(i) == 4) if k == 0 else b''.join(items)
        result.append(digests(data)[k])
    print(folder + '\t' + ' '.join(x.hex() for x in result))
    return result
with tempfile.TemporaryDirectory() as tmp:
    walk(sys.argv[1])
)";

std::map<QString, QStringList> TreeOracle(const QString& root) {
    std::map<QString, QStringList> result;
    for (const QString& line : Tool(Python(), {"-c", kTreeOracle, root}).split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            result[line.left(tab)] = line.mid(tab + 1).split(' ');
    }
    return result;
}

constexpr const char* kDigestColumnsSql =
    "lower(hex(CRC32))||' '||lower(hex(MD5))||' '||lower(hex(SHA1))||' '||"
    "lower(hex(SHA2_256))||' '||lower(hex(SHA2_512))||' '||lower(hex(SHA3_256))"
    "||' '||lower(hex(SHA3_512))||' '||lower(hex(Whirlpool))";

class PropertyPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = QDir(m_dir.path()).filePath("tree");
        ASSERT_TRUE(QDir().mkpath(m_root + "/sub/deeper"));
        Write("a.txt", TextBytes(3000));
        Write("empty.dat", {});
        Write("sub/b.bin", RandomBytes(600000, 2));
        Write("sub/deeper/c.html",
              "<!DOCTYPE html>\n<html><head><title>c</title></head><body>c</body></html>\n");
        PeRecipe pe;
        pe.fileVersion = {3, 1, 4, 1};
        pe.tables = {{"040904B0", {{"ProductName", "Pass Test"}, {"CompanyName", "Nobody"}}}};
        Write("app.exe", BuildPe(pe));
        m_fifo = m_root + "/pipe";
        ASSERT_EQ(mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);

        ListingOptions options = DefaultTestOptions();
        for (int column : {COL_TYPE, COL_OWNER, COL_FILE_VERSION, COL_PRODUCT_NAME, COL_COMPANY, COL_CRC32,
                           COL_MD5, COL_SHA1, COL_WHIRLPOOL, COL_DRIVE_VOLUME, COL_SHA2_256, COL_SHA2_512,
                           COL_SHA3_256, COL_SHA3_512})
            options.m_columnOn[size_t(column)] = 1;
        m_db = std::make_unique<ListingDbHarness>(options);
        m_engine.m_settings.m_options = options;
        m_engine.m_services.m_hStopEvent = &m_db->stop;
        m_engine.m_services.m_pDb = std::shared_ptr<CAmListingDb>(&m_db->db, [](CAmListingDb*) {});
    }

    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(m_root + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static QByteArray TextBytes(int n) {
        QByteArray text;
        while (text.size() < n)
            text += "the quick brown fox jumps over the lazy dog\n";
        return text.left(n);
    }

    static QByteArray RandomBytes(int n, unsigned seed) {
        std::mt19937 gen(seed);
        QByteArray bytes(n, '\0');
        for (char& c : bytes)
            c = char(gen() >> 24);
        return bytes;
    }

    // The scan's rows (the FIFO, which the tree helper skips, added by hand), then both passes.
    void Run() {
        RunRefresh(*m_db, QFile::encodeName(m_root).toStdString());
        const int64_t rootId = FolderIdOf(*m_db, m_root);
        sqlite3_stmt* insert = m_db->db.Statement(STMT_FILE_WRITE);
        sqlite3_clear_bindings(insert);
        BindInt64(insert, 1, rootId);
        BindText(insert, 2, QStringLiteral("pipe"));
        BindInt64(insert, 3, 0);
        BindText(insert, 7, QStringLiteral("----s"));
        m_db->db.StepInsert(insert);
        sqlite3_reset(insert);
        FilePropertyPass(m_engine.m_settings, m_engine.m_services, m_engine.m_counters);
        FolderPropertyPass(m_engine.m_settings, m_engine.m_services, m_engine.m_counters);
    }

    QString FileValue(const QString& name, const QString& expression) {
        return m_db
            ->Column("SELECT " + expression +
                     " FROM Files LEFT JOIN FileProperties ON Files.Id=FileProperties.Id WHERE Name='" +
                     name + "'")
            .value(0);
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_fifo;
    std::unique_ptr<ListingDbHarness> m_db;
    CAmListingEngine m_engine;
};

} // namespace

TEST_F(PropertyPassTest, FillsEveryColumnAsTheSystemToolsSeeIt) {
    // Access times older than the modification times: a read would move them under relatime.
    std::map<QString, struct stat> before;
    for (const QString& name :
         QStringList{"a.txt", "empty.dat", "app.exe", "sub/b.bin", "sub/deeper/c.html"}) {
        const QByteArray path = QFile::encodeName(m_root + "/" + name);
        const struct timespec times[2] = {{1000000000, 0}, {UTIME_OMIT, UTIME_OMIT}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        ASSERT_EQ(stat(path.constData(), &before[name]), 0);
    }
    // A writer waits on the FIFO: opening it, even without blocking, would let the writer go.
    std::atomic<bool> writerOpened{false};
    std::thread writer([&] {
        const int fd = open(QFile::encodeName(m_fifo).constData(), O_WRONLY | O_CLOEXEC);
        writerOpened = true;
        if (fd >= 0)
            close(fd);
    });

    Run();

    EXPECT_FALSE(writerOpened.load());
    const int release = open(QFile::encodeName(m_fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    close(release);

    for (const auto& [name, st] : before) {
        struct stat after {};
        ASSERT_EQ(stat(QFile::encodeName(m_root + "/" + name).constData(), &after), 0);
        EXPECT_EQ(after.st_atim.tv_sec, st.st_atim.tv_sec) << name.toStdString();
        EXPECT_EQ(after.st_ctim.tv_sec, st.st_ctim.tv_sec) << name.toStdString();
        EXPECT_EQ(after.st_ctim.tv_nsec, st.st_ctim.tv_nsec) << name.toStdString();
    }

    // Checksums of every file and folder, against rhash and the folder rule.
    const auto oracle = TreeOracle(m_root);
    ASSERT_FALSE(oracle.empty());
    for (const auto& [path, digests] : oracle) {
        const QString name = path.mid(path.lastIndexOf('/') + 1);
        const bool isFolder = QFileInfo(path).isDir();
        const QString stored =
            isFolder
                ? m_db->Column(QString("SELECT %1 FROM Folders WHERE Path='%2'").arg(kDigestColumnsSql, path))
                      .value(0)
                : FileValue(name, kDigestColumnsSql);
        EXPECT_EQ(stored, digests.join(' ')) << path.toStdString();
    }

    // Version texts of the executable; none for the others.
    EXPECT_EQ(FileValue("app.exe", "ExeFileVersion"), "3.1.4.1");
    EXPECT_EQ(FileValue("app.exe", "ExeProductName"), "Pass Test");
    EXPECT_EQ(FileValue("app.exe", "ExeCompany"), "Nobody");
    EXPECT_EQ(FileValue("a.txt", "ExeFileVersion"), "");
    EXPECT_EQ(FileValue("a.txt", "ExeCounted"), "1");

    // Type names: what the MIME database says of the type that `file` finds; owners as `stat` names them.
    const QMimeDatabase mimes;
    for (const QString& name : QStringList{"a.txt", "sub/deeper/c.html"}) {
        const QString path = m_root + "/" + name;
        const QString mime = Tool("file", {"--mime-type", "-b", path});
        const QString leaf = name.mid(name.lastIndexOf('/') + 1);
        EXPECT_EQ(FileValue(leaf, "(SELECT Type FROM Types WHERE Id=FileProperties.TypeId)"),
                  mimes.mimeTypeForName(mime).comment())
            << name.toStdString();
        EXPECT_EQ(FileValue(leaf, "(SELECT Owner FROM Owners WHERE Id=FileProperties.OwnerId)"),
                  Tool("stat", {"-c", "%U", path}));
    }
    EXPECT_EQ(m_db->Column(QString("SELECT (SELECT Owner FROM Owners WHERE Id=OwnerId) FROM Folders WHERE "
                                   "Path='%1'")
                               .arg(m_root))
                  .value(0),
              Tool("stat", {"-c", "%U", m_root}));
    EXPECT_EQ(
        m_db->Column(QString("SELECT (SELECT Type FROM Types WHERE Id=TypeId) FROM Folders WHERE Path='%1'")
                         .arg(m_root))
            .value(0),
        mimes.mimeTypeForName("inode/directory").comment());
    // The volume of every folder: its mount point and file system, as findmnt finds them.
    const QStringList mount = Tool("findmnt", {"-n", "-T", m_root, "-o", "TARGET,FSTYPE", "-P"}).split(' ');
    ASSERT_EQ(mount.size(), 2);
    EXPECT_EQ(m_db->Column(QString("SELECT V.Path||' '||V.FileSystem FROM Folders F,Volumes V WHERE "
                                   "V.Id=F.VolumeId AND F.Path='%1'")
                               .arg(m_root))
                  .value(0),
              mount[0].section('"', 1, 1) + ' ' + mount[1].section('"', 1, 1));
    // The FIFO keeps its row.
    EXPECT_EQ(m_db->Scalar("SELECT COUNT(*) FROM Files WHERE Name='pipe'"), 1);
}

// A refresh reads a changed file again, and with it its folders' checksums; an unchanged file is not read.
TEST_F(PropertyPassTest, ARefreshReadsOnlyChangedFilesAgain) {
    Run();
    const QString oldRoot =
        m_db->Column(QString("SELECT lower(hex(MD5)) FROM Folders WHERE Path='%1'").arg(m_root)).value(0);
    const QString oldB = FileValue("b.bin", "lower(hex(MD5))");

    // b.bin changes its content but keeps its size and modification time: it counts as unchanged.
    const QByteArray bPath = QFile::encodeName(m_root + "/sub/b.bin");
    struct stat bStat {};
    ASSERT_EQ(stat(bPath.constData(), &bStat), 0);
    Write("sub/b.bin", RandomBytes(600000, 99));
    const struct timespec keep[2] = {bStat.st_atim, bStat.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, bPath.constData(), keep, 0), 0);
    // a.txt grows.
    Write("a.txt", TextBytes(3001));

    Run();
    const QString md5 = Tool("rhash", {"--md5", "-p", "%m", m_root + "/a.txt"});
    EXPECT_EQ(FileValue("a.txt", "lower(hex(MD5))"), md5);
    EXPECT_EQ(FileValue("b.bin", "lower(hex(MD5))"), oldB);
    EXPECT_NE(
        m_db->Column(QString("SELECT lower(hex(MD5)) FROM Folders WHERE Path='%1'").arg(m_root)).value(0),
        oldRoot);
}

// What holds no data of a file is not read for checksums and is no problem: links to folders, dangling
// links, the FIFO. A link to a file is read like the file (as rhash reads it); a listed file that cannot
// be read is reported with its path and reason.
TEST_F(PropertyPassTest, ChecksumsOfLinksAndUnreadableFiles) {
    ASSERT_EQ(symlink("sub", QFile::encodeName(m_root + "/to-sub").constData()), 0);
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(m_root + "/dangling").constData()), 0);
    ASSERT_EQ(symlink("a.txt", QFile::encodeName(m_root + "/to-a").constData()), 0);
    Write("gone.txt", "here at the scan");
    RunRefresh(*m_db, QFile::encodeName(m_root).toStdString());
    ASSERT_EQ(unlink(QFile::encodeName(m_root + "/gone.txt").constData()), 0);
    const int64_t rootId = FolderIdOf(*m_db, m_root);
    for (const QString& name : {QStringLiteral("to-sub"), QStringLiteral("dangling"), QStringLiteral("to-a"),
                                QStringLiteral("pipe")}) {
        sqlite3_stmt* insert = m_db->db.Statement(STMT_FILE_WRITE);
        sqlite3_clear_bindings(insert);
        BindInt64(insert, 1, rootId);
        BindText(insert, 2, name);
        BindInt64(insert, 3, 0);
        BindText(insert, 7, QStringLiteral("-----"));
        m_db->db.StepInsert(insert);
        sqlite3_reset(insert);
    }
    FilePropertyPass(m_engine.m_settings, m_engine.m_services, m_engine.m_counters);

    for (const char* name : {"to-sub", "dangling", "pipe", "gone.txt"})
        EXPECT_EQ(FileValue(name, "quote(MD5)"), "NULL") << name;
    EXPECT_EQ(FileValue("to-a", "lower(hex(MD5))"), Tool("rhash", {"--md5", "-p", "%m", m_root + "/to-a"}));
    EXPECT_EQ(FileValue("to-a", "lower(hex(MD5))"), FileValue("a.txt", "lower(hex(MD5))"));
    EXPECT_EQ(m_engine.m_services.m_problems.FirstLines(10),
              QStringList{m_root + "/gone.txt: computing checksums: No such file or directory"});
    EXPECT_EQ(m_engine.m_services.m_problems.UnreadCount(), 1);
}

// The folder pass writes a folder back when it may change its row: when a property column is shown, or
// when the row lacks a value the scan writes (a folder the scan inserted but did not finish, which gets
// the values of its record as before). A finished row of a run without property columns stays as it is.
TEST(FolderPropertyPassWrites, OnlyWhatCanChangeTheRow) {
    struct Case {
        const char* name;
        int shownColumn; // a property column shown, or -1
        int writes;      // rows written (the type shown: its Types row too)
    } const cases[] = {
        {"no property column", -1, 1}, {"type shown", COL_TYPE, 3}, {"checksum shown", COL_MD5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListingOptions options = DefaultTestOptions();
        if (c.shownColumn >= 0)
            options.m_columnOn[size_t(c.shownColumn)] = 1;
        ListingDbHarness h(options);
        h.Prepare();
        CDirInfo finished = CDirInfo::LoadByPath(QStringLiteral("/finished"), &h.db);
        finished.m_nFileCount = 3;
        finished.m_strAttributes = QStringLiteral("-----");
        ASSERT_TRUE(finished.Store());
        ASSERT_NE(CDirInfo::LoadByPath(QStringLiteral("/unfinished"), &h.db).m_nId, 0);
        CAmListingEngine engine;
        engine.m_settings.m_options = options;
        engine.m_services.m_hStopEvent = &h.stop;
        engine.m_services.m_pDb = std::shared_ptr<CAmListingDb>(&h.db, [](CAmListingDb*) {});
        const int before = sqlite3_total_changes(h.db.Connection());
        FolderPropertyPass(engine.m_settings, engine.m_services, engine.m_counters);
        EXPECT_EQ(sqlite3_total_changes(h.db.Connection()) - before, c.writes);
        EXPECT_EQ(h.Column(QStringLiteral(
                      "SELECT quote(FileCount)||' '||quote(Attributes)||' '||quote(MatchesFilter)||"
                      "' '||quote(Size) FROM Folders ORDER BY Id;")),
                  QStringList({"3 '-----' 1 0", "0 '' 0 0"}));
    }
}
