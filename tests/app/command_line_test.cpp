#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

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
    m_runner.Run({QStringLiteral("-r"), QStringLiteral("-l"), m_tree, Path("missing/out.csv")});
    EXPECT_TRUE(QFileInfo(m_tree).isDir());
    EXPECT_TRUE(QFileInfo::exists(m_tree + QStringLiteral("/a.txt")));
    m_runner.Run({QStringLiteral("-l"), Path("sel.ams"), QStringLiteral("-r"), Path("missing/out.csv")});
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
    // Without -o the per-user default configuration is read, and not written either.
    m_runner.Run({QStringLiteral("-l"), m_tree, Path("missing/out.html")});
    EXPECT_TRUE(QFileInfo(Path(".config/ambrelon")).isDir());
    EXPECT_FALSE(QFileInfo::exists(Path(".config/ambrelon/ambrelon.ini")));
}

} // namespace
