// Command-line listings of folder chains deeper than a thread's stack would take, checked against find.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kCsvRows = {QStringLiteral("-c"),    QStringLiteral("1414=1"), QStringLiteral("-c"),
                              QStringLiteral("1420="), QStringLiteral("-c"),     QStringLiteral("1519=0"),
                              QStringLiteral("-c"),    QStringLiteral("1514=0"), QStringLiteral("-c"),
                              QStringLiteral("1252=0")};

// A chain of depth folders named "d" below root, made relative to each folder (its path soon passes
// PATH_MAX), with one file at the bottom. False when it cannot be made.
bool MakeChain(const QString& root, int depth) {
    if (mkdir(QFile::encodeName(root).constData(), 0755) != 0)
        return false;
    int fd = open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; fd >= 0 && i < depth; ++i) {
        const int below =
            mkdirat(fd, "d", 0755) == 0 ? openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        close(fd);
        fd = below;
    }
    if (fd < 0)
        return false;
    const int file = openat(fd, "bottom.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = file >= 0 && write(file, "end\n", 4) == 4;
    if (file >= 0)
        close(file);
    close(fd);
    return written;
}

// The folders and the other entries below a folder, as paths.
struct Entries {
    QSet<QByteArray> folders;
    QSet<QByteArray> files;
};

// find -L stops at PATH_MAX, so a chain seen through a link is found from the chain itself, each path
// then spelled as seen at (the link's path).
Entries FindEntries(const QString& tree, const QString& seenAt) {
    Entries found;
    const QByteArray from = QFile::encodeName(tree);
    const QByteArray to = QFile::encodeName(seenAt);
    const QStringList args{tree, QStringLiteral("-printf"), QStringLiteral("%y\\t%p\\n")};
    for (const QByteArray& line : RunTool(QStringLiteral("find"), args).split('\n')) {
        if (line.size() < 3 || !line.mid(2).startsWith(from))
            continue;
        (line[0] == 'd' ? found.folders : found.files).insert(to + line.mid(2 + from.size()));
    }
    return found;
}

// The rows of a CSV listing (folder rows end with a separator, file rows follow their folder's row).
Entries ListedEntries(const QByteArray& csv) {
    Entries listed;
    QByteArray folder;
    for (QByteArray line : csv.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("\xEF\xBB\xBF"))
            line = line.mid(3);
        const QByteArray name = line.left(line.indexOf(';'));
        if (name.isEmpty() || name == "Name")
            continue;
        if (name.endsWith('/')) {
            folder = name.chopped(1);
            listed.folders.insert(folder);
        } else {
            listed.files.insert(folder + '/' + name);
        }
    }
    return listed;
}

class CommandLineDeepTree : public ::testing::Test {
protected:
    void TearDown() override {
        // Past PATH_MAX: rm walks it relative to each folder.
        RunTool(QStringLiteral("rm"), {QStringLiteral("-rf"), m_runner.Home() + QStringLiteral("/chain")});
    }
    ProgramRunner m_runner;
};

struct DeepCase {
    const char* name;
    bool throughLink;   // the selected folder holds only a directory link into the chain
    bool explorerMode;  // an Explorer-mode page (its folder tree) instead of CSV rows
    const char* option; // one more option of the CSV rows
};

// Run with a thread stack of 1 MiB, so that anything done by one call per level shows at this depth.
TEST_F(CommandLineDeepTree, EveryLevelOfADeepChainIsListed) {
    constexpr int kDepth = 5000;
    const QString chain = m_runner.Home() + QStringLiteral("/chain");
    ASSERT_TRUE(MakeChain(chain, kDepth));
    const QString linked = m_runner.Home() + QStringLiteral("/linked");
    ASSERT_EQ(mkdir(QFile::encodeName(linked).constData(), 0755), 0);
    ASSERT_EQ(symlink("../chain", QFile::encodeName(linked + QStringLiteral("/in")).constData()), 0);
    const QString program = m_runner.Program();
    m_runner.SetProgram(QStringLiteral("prlimit"));

    for (const DeepCase& c : {DeepCase{"chain selected", false, false, "1689=0"},
                              DeepCase{"link into the chain", true, false, "1689=1"},
                              DeepCase{"directory tree", false, false, "1524=1"},
                              DeepCase{"Explorer mode", false, true, nullptr}}) {
        SCOPED_TRACE(c.name);
        const QString tree = c.throughLink ? linked : chain;
        const QString out =
            m_runner.Home() + (c.explorerMode ? QStringLiteral("/deep.html") : QStringLiteral("/deep.csv"));
        QStringList args{QStringLiteral("--stack=1048576"), program, QStringLiteral("-l"), tree, out};
        if (c.explorerMode)
            args << QStringLiteral("-c") << QStringLiteral("1413=1") << QStringLiteral("-c")
                 << QStringLiteral("1685=1");
        else
            args << kCsvRows << QStringLiteral("-c") << QString::fromLatin1(c.option);
        const ProgramResult r = m_runner.Run(args, 120000);
        ASSERT_FALSE(r.crashed);
        ASSERT_EQ(r.exitCode, 0) << r.err.left(2000).toStdString();
        Entries expected = FindEntries(chain, c.throughLink ? linked + QStringLiteral("/in") : chain);
        if (c.throughLink)
            expected.folders.insert(QFile::encodeName(linked));
        ASSERT_EQ(expected.folders.size(), kDepth + (c.throughLink ? 2 : 1));
        if (c.explorerMode) {
            // One item of the folder tree for each folder.
            EXPECT_EQ(ReadFile(out).count("<li id=\""), expected.folders.size());
            continue;
        }
        const Entries listed = ListedEntries(ReadFile(out)); // the tree's indents trimmed
        EXPECT_EQ(listed.folders.size(), expected.folders.size());
        EXPECT_TRUE(listed.folders == expected.folders);
        EXPECT_TRUE(listed.files == expected.files);
        EXPECT_EQ(listed.files.size(), 1);
    }
}

// Owners of the folders and files of a chain deeper than PATH_MAX, as stat names them, each read with a
// few opens: a path is opened in pieces the kernel walks whole, not one openat per folder above it (which
// made the owners of 4,000 levels cost six million opens).
TEST_F(CommandLineDeepTree, OwnersOfADeepChainCostAFewOpensEach) {
    constexpr int kDepth = 4000;
    const QString chain = m_runner.Home() + QStringLiteral("/chain");
    ASSERT_TRUE(MakeChain(chain, kDepth));
    const QByteArray owner =
        RunTool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%U"), chain}).trimmed();
    ASSERT_FALSE(owner.isEmpty());
    const QString out = m_runner.Home() + QStringLiteral("/owners.csv");
    const QString trace = m_runner.Home() + QStringLiteral("/opens.txt");
    const QString program = m_runner.Program();
    m_runner.SetProgram(QStringLiteral("strace"));
    QStringList args{QStringLiteral("-f"),
                     QStringLiteral("-c"),
                     QStringLiteral("-e"),
                     QStringLiteral("trace=openat"),
                     QStringLiteral("-o"),
                     trace,
                     program,
                     QStringLiteral("-l"),
                     chain,
                     out};
    args << kCsvRows << QStringLiteral("-c") << QStringLiteral("1226=1");
    const ProgramResult r = m_runner.Run(args, 300000);
    ASSERT_FALSE(r.crashed);
    ASSERT_EQ(r.exitCode, 0) << r.err.left(2000).toStdString();

    // Every row (the folders and the one file) ends with the owner stat gives.
    int rows = 0;
    for (const QByteArray& line : ReadFile(out).split('\n')) {
        const QByteArray row = line.trimmed();
        if (row.isEmpty() || row.startsWith("Name;") || row.startsWith("\xEF\xBB\xBF"))
            continue;
        ++rows;
        EXPECT_TRUE(row.endsWith(';' + owner)) << row.right(80).toStdString();
    }
    EXPECT_EQ(rows, kDepth + 2);

    // strace -c: "% time seconds usecs/call calls errors syscall"; the calls of openat.
    qint64 opens = -1;
    for (const QByteArray& line : ReadFile(trace).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.last() == "openat")
            opens = fields.at(3).toLongLong();
    }
    ASSERT_GT(opens, 0) << ReadFile(trace).toStdString();
    EXPECT_LT(opens, 10 * kDepth);
}

// An Explorer-mode page of a deep chain writes its folder tree (one indent per level, 24 million
// characters at 4,000 levels) in parts: it takes no more memory at its peak than the CSV listing of
// the same chain, give or take far less than one whole copy of the tree.
TEST_F(CommandLineDeepTree, TheFolderTreeOfADeepChainIsWrittenInParts) {
    constexpr int kDepth = 4000;
    const QString chain = m_runner.Home() + QStringLiteral("/chain");
    ASSERT_TRUE(MakeChain(chain, kDepth));
    const QString program = m_runner.Program();
    m_runner.SetProgram(QStringLiteral("python3"));
    // The peak resident size of the program's run in KiB, from the kernel's account of the child.
    const auto peakKiB = [&](const QString& out, const QStringList& options) {
        QStringList args{QStringLiteral("-c"),
                         QStringLiteral("import resource,subprocess,sys\n"
                                        "r = subprocess.run(sys.argv[1:]).returncode\n"
                                        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
                                        "sys.exit(r)"),
                         program,
                         QStringLiteral("-l"),
                         chain,
                         out};
        args << options;
        const ProgramResult r = m_runner.Run(args, 120000);
        EXPECT_EQ(r.exitCode, 0) << r.err.left(2000).toStdString();
        return r.out.trimmed().toLongLong();
    };
    const QString page = m_runner.Home() + QStringLiteral("/deep.html");
    const qint64 explorer = peakKiB(page, {QStringLiteral("-c"), QStringLiteral("1413=1"),
                                           QStringLiteral("-c"), QStringLiteral("1685=1")});
    const qint64 csv = peakKiB(m_runner.Home() + QStringLiteral("/deep.csv"), kCsvRows);
    ASSERT_GT(explorer, 0);
    ASSERT_GT(csv, 0);
    const QByteArray html = ReadFile(page);
    ASSERT_EQ(html.count("<li id=\""), kDepth + 1);
    // The tree's indents alone: 3 lines a level of 0 to kDepth blanks, in UTF-16 as the page is built.
    const qint64 treeKiB = 3 * qint64{kDepth} * kDepth / 2 * 2 / 1024;
    EXPECT_LT(explorer - csv, treeKiB / 2) << explorer << " KiB against " << csv << " KiB";
}

} // namespace
