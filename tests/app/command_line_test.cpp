#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree = m_runner.Home() + QStringLiteral("/tree");
        WriteFile(m_tree + QStringLiteral("/a.txt"), "hello\n");
        WriteFile(m_tree + QStringLiteral("/sub/b.csv"), "x\n");
    }
    QString Path(const char* name) const { return m_runner.Home() + u'/' + QString::fromUtf8(name); }

    ProgramRunner m_runner;
    QString m_tree;
};

TEST_F(CommandLine, MissingFolderFailsWithAClearMessage) {
    const ProgramResult r = m_runner.Run({QStringLiteral("-l"), Path("no/such/folder"), Path("out.csv")});
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("no/such/folder")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("out.csv")));
}

TEST_F(CommandLine, SelectionFileWithoutUsablePathsFails) {
    WriteFile(Path("sel.ams"), "\xEF\xBB\xBF"
                               "3|/no/such/folder\r\n1|" +
                                   m_tree.toUtf8() + "\r\n");
    const ProgramResult r = m_runner.Run({QStringLiteral("-l"), Path("sel.ams"), Path("out.csv")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("/no/such/folder")) << r.err.toStdString();
}

TEST_F(CommandLine, OutputThatCannotBeWrittenFails) {
    // A folder that does not exist, and a name that is a folder.
    const QString folder = Path("existing.csv");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& output : {Path("missing/out.csv"), folder}) {
        SCOPED_TRACE(output.toStdString());
        const ProgramResult r = m_runner.Run(
            {QStringLiteral("-l"), m_tree, output, QStringLiteral("-c"), QStringLiteral("1414=1")});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_TRUE(r.err.contains(output.toUtf8())) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(CommandLine, RunsThatNeedAWindowOrDialog) {
    // No output file: the save dialog would ask, and there is no display.
    ProgramResult r = m_runner.Run({QStringLiteral("-l"), m_tree});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.isEmpty());
    // No batch switch: the window would open.
    r = m_runner.Run({});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CommandLine, RemovesOnlyASelectionFile) {
    WriteFile(Path("sel.ams"), "\xEF\xBB\xBF"
                               "3|" +
                                   m_tree.toUtf8() + "\r\n");
    EXPECT_EQ(m_runner.Run({QStringLiteral("-r"), QStringLiteral("-l"), m_tree, Path("out.csv")}).exitCode,
              0);
    EXPECT_TRUE(QFileInfo(m_tree).isDir());
    EXPECT_TRUE(QFileInfo::exists(m_tree + QStringLiteral("/a.txt")));
    EXPECT_EQ(
        m_runner.Run({QStringLiteral("-l"), Path("sel.ams"), QStringLiteral("-r"), Path("out.csv")}).exitCode,
        0);
    EXPECT_FALSE(QFileInfo::exists(Path("sel.ams")));
}

TEST_F(CommandLine, NeverWritesTheConfigurationBack) {
    const QByteArray config = "\xEF\xBB\xBF[Settings]\r\n1413=1\r\n1420=Mine\r\n";
    WriteFile(Path("conf.amc"), config);
    const ProgramResult r =
        m_runner.Run({QStringLiteral("-o"), Path("conf"), QStringLiteral("-c"), QStringLiteral("1420=Other"),
                      QStringLiteral("1723=1"), QStringLiteral("-l"), m_tree, Path("missing/out.html")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(ReadFile(Path("conf.amc")), config);
    // Without -o the per-user default configuration is read, and not written either: its folder is not
    // even made.
    m_runner.Run({QStringLiteral("-l"), m_tree, Path("missing/out.html")});
    EXPECT_FALSE(QFileInfo::exists(Path(".config/ambrelon")));
}

// The output types are one group: of several given on -c the last one wins, and the file's extension
// follows it; an output type given on -c wins over the one of the configuration.
TEST_F(CommandLine, TheLastOutputTypeGivenWins) {
    WriteFile(Path("xlsx.amc"), "\xEF\xBB\xBF[Settings]\r\n1713=1\r\n");
    const struct {
        QStringList args;
        const char* written; // the one file the run writes
        const char* kind;    // what its bytes show: the ZIP signature, the HTML element, CSV or text heading
    } cases[] = {
        {{"-c", "1713=1", "-c", "1414=1"}, "t.csv", "Name;Count;Size"},
        {{"-c", "1414=1", "-c", "1713=1"}, "t.csv.xlsx", "PK\x03\x04"},
        {{"-c", "1414=1", "1713=1"}, "t.csv.xlsx", "PK\x03\x04"},
        {{"-c", "1713=1", "-c", "1414=1", "-c", "1713=1"}, "t.csv.xlsx", "PK\x03\x04"},
        {{"-c", "1411=1", "-c", "1413=1"}, "t.csv.html", "<html"},
        {{"-c", "1413=1", "-c", "1411=1"}, "t.csv.txt", "# Ambrelon listing"},
        {{"-c", "1414=1", "-c", "1413=0"}, "t.csv", "Name;Count;Size"},
        {{"-o", "xlsx", "-c", "1414=1"}, "t.csv", "Name;Count;Size"},
        {{"-o", "xlsx"}, "t.csv.xlsx", "PK\x03\x04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const QString out = Path("out");
        QDir(out).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out));
        QStringList args = c.args;
        if (args.first() == QLatin1String("-o"))
            args[1] = Path(args[1].toUtf8().constData());
        args << QStringLiteral("-l") << m_tree << out + QStringLiteral("/t.csv");
        const ProgramResult r = m_runner.Run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString(), c.written);
        EXPECT_TRUE(ReadFile(out + u'/' + QString::fromUtf8(c.written)).contains(c.kind)) << c.kind;
    }
}

// An HTML listing named with either HTML extension, in any case, keeps the name given; another type's
// extension gets the HTML one added, and so does ".htm" for another type.
TEST_F(CommandLine, AnHtmlListingKeepsEitherHtmlExtension) {
    const struct {
        const char* type;
        const char* output;
        const char* written;
    } cases[] = {
        {"1413=1", "page.htm", "page.htm"},      {"1413=1", "page.HTM", "page.HTM"},
        {"1413=1", "page.html", "page.html"},    {"1413=1", "page", "page.html"},
        {"1413=1", "page.csv", "page.csv.html"}, {"1414=1", "page.htm", "page.htm.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const QString out = Path("out");
        QDir(out).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out));
        const ProgramResult r =
            m_runner.Run({QStringLiteral("-c"), QString::fromUtf8(c.type), QStringLiteral("-l"), m_tree,
                          out + u'/' + QString::fromUtf8(c.output)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromUtf8(c.written)});
    }
}

// A FIFO named as OUTPUT without the type's extension is written as named, as ">" writes it: its reader
// gets the listing, and no regular file is made beside it.
TEST_F(CommandLine, AFifoIsWrittenAsNamed) {
    const QString pipe = Path("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QProcess reader;
    reader.start(QStringLiteral("cat"), {pipe});
    ASSERT_TRUE(reader.waitForStarted());
    const ProgramResult r =
        m_runner.Run({QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("-l"), m_tree, pipe});
    if (!reader.waitForFinished(5000)) {
        // The run never opened the FIFO: an end for the reader, which then has nothing.
        const int end = open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (end >= 0)
            close(end);
        reader.waitForFinished(5000);
    }
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray listing = reader.readAllStandardOutput();
    EXPECT_TRUE(listing.contains("Name;Count;Size") && listing.contains("a.txt")) << listing.toStdString();
    const QStringList beside =
        QDir(m_runner.Home())
            .entryList({QStringLiteral("*pipe*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    EXPECT_EQ(beside.join(u' ').toStdString(), "pipe");
}

} // namespace
