// The selection of -l is opened as the shell opens a file, its links followed, and only what is no regular
// file at their end is refused. -r removes the selection's name only while it still leads to the file that
// was read: a file put at the name during the run stays.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

class CommandLineSelectionFile : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(Path("tree/listed.txt"), "x");
        WriteFile(Path("files/sel.ams"), "3|" + QFile::encodeName(Path("tree")) + '\n');
    }
    QString Path(const char* name) const { return m_runner.Home() + u'/' + QString::fromUtf8(name); }
    void Link(const char* target, const char* name) const {
        ASSERT_EQ(symlink(target, QFile::encodeName(Path(name)).constData()), 0) << name;
    }
    // Runs a CSV listing; its standard error.
    QString Run(const QStringList& args, int expectedStatus) const {
        const ProgramResult r =
            m_runner.Run(QStringList{QStringLiteral("-c"), QStringLiteral("1414=1")} + args);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, expectedStatus) << r.err.toStdString();
        return QString::fromUtf8(r.err);
    }

    ProgramRunner m_runner;
};

TEST_F(CommandLineSelectionFile, LinksAreFollowedToWhatTheyLeadTo) {
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("files/pipe.ams")).constData(), 0600), 0);
    Link("files/sel.ams", "link.ams");
    Link("link.ams", "link-to-link.ams");
    Link("tree", "folder-link");
    Link("files/pipe.ams", "fifo-link.ams");
    Link("files/none.ams", "dangling.ams");
    const struct {
        const char* selection;
        int status;
        const char* message; // a part of what standard error says; null where the listing is written
    } cases[] = {
        {"link.ams", 0, nullptr},
        {"link-to-link.ams", 0, nullptr},
        {"folder-link", 0, nullptr},
        {"fifo-link.ams", 3, "\"%1\" is not a regular file"},
        {"dangling.ams", 3, "There is no folder or selection file \"%1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        const QString out = Path("out.csv");
        QFile::remove(out);
        const QString err = Run({QStringLiteral("-l"), Path(c.selection), out}, c.status);
        if (c.message) {
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.message).arg(Path(c.selection))))
                << err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(out));
        } else {
            EXPECT_TRUE(ReadFile(out).contains("listed.txt")) << err.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo::exists(Path("files/sel.ams")));
}

// A link given with -r goes as rm removes it; the selection file it leads to stays.
TEST_F(CommandLineSelectionFile, RemovingALinkLeavesTheFileItLeadsTo) {
    Link("files/sel.ams", "link.ams");
    Run({QStringLiteral("-l"), Path("link.ams"), Path("out.csv"), QStringLiteral("-r")}, 0);
    EXPECT_FALSE(QFileInfo(Path("link.ams")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(Path("files/sel.ams")));
    EXPECT_TRUE(ReadFile(Path("out.csv")).contains("listed.txt"));
}

// -r removes the selection only once the save has started: a run refused before that keeps it. As root, who
// writes everywhere, the runs are another user's, so that an output may be refused for its rights.
TEST_F(CommandLineSelectionFile, TheSelectionGoesOnlyOnceTheSaveHasStarted) {
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (geteuid() == 0 && setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is needed to run as another user";
    QDir().mkpath(Path("outs/locked"));
    for (const auto& [name, mode] :
         {std::pair{"", 0755}, {"tmp", 01777}, {"files", 0777}, {"outs", 0777}, {"outs/locked", 0555}})
        ASSERT_EQ(chmod(QFile::encodeName(Path(name)).constData(), static_cast<mode_t>(mode)), 0) << name;
    const QByteArray listed = "3|" + QFile::encodeName(Path("tree")) + '\n';
    const QByteArray nowhere = "3|" + QFile::encodeName(Path("nowhere")) + '\n';
    const struct {
        const char* what;
        const QByteArray& selection;
        const char* output;
        int status;
        const char* message; // a part of what standard error says; null where the listing is written
    } cases[] = {
        {"the save started", listed, "outs/out.csv", 0, nullptr},
        {"a missing output folder", listed, "outs/missing/out.csv", 3, "No such file or directory"},
        {"an output that may not be written", listed, "outs/locked/out.csv", 3, "Permission denied"},
        {"an output that is a folder", listed, "outs/locked", 3, "names a folder"},
        {"no folder of the selection exists", nowhere, "outs/out.csv", 3, "holds no folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString selection = Path("files/sel.ams");
        WriteFile(selection, c.selection);
        QFile::remove(Path("outs/out.csv"));
        QStringList args = {QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("-l"), selection,
                            Path(c.output),       QStringLiteral("-r")};
        QString program = m_runner.Program();
        if (geteuid() == 0) {
            args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), program} +
                   args;
            program = setpriv;
        }
        QProcess process;
        process.setProcessEnvironment(m_runner.Environment());
        process.setWorkingDirectory(Path("tmp"));
        process.start(program, args);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QByteArray err = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), c.status) << err.toStdString();
        if (c.message) {
            EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
            EXPECT_EQ(ReadFile(selection), c.selection) << "the selection file went with a refused run";
        } else {
            EXPECT_TRUE(ReadFile(Path("outs/out.csv")).contains("listed.txt")) << err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(selection));
        }
    }
}

// A FIFO given as the selection, itself or through a link, with or without -r, is only looked at (O_PATH):
// strace shows no other open of its name, and the run is refused; it stays.
TEST_F(CommandLineSelectionFile, AFifoIsNeverOpened) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("files/pipe.ams")).constData(), 0600), 0);
    Link("files/pipe.ams", "fifo-link.ams");
    const struct {
        const char* selection;
        bool remove;
    } cases[] = {
        {"files/pipe.ams", false},
        {"files/pipe.ams", true},
        {"fifo-link.ams", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.selection) + (c.remove ? " -r" : ""));
        const QString log = Path("trace.log");
        QFile::remove(log);
        QStringList args = {QStringLiteral("-f"),     QStringLiteral("-qq"),
                            QStringLiteral("-o"),     log,
                            QStringLiteral("-e"),     QStringLiteral("trace=open,openat,openat2"),
                            m_runner.Program(),       QStringLiteral("-c"),
                            QStringLiteral("1414=1"), QStringLiteral("-l"),
                            Path(c.selection),        Path("out.csv")};
        if (c.remove)
            args << QStringLiteral("-r");
        QProcess program;
        program.setProcessEnvironment(m_runner.Environment());
        program.setWorkingDirectory(m_runner.Home());
        program.start(strace, args);
        program.closeWriteChannel();
        ASSERT_TRUE(program.waitForFinished(60000));
        const QByteArray err = program.readAllStandardError();
        EXPECT_EQ(program.exitCode(), 3) << err.toStdString();
        EXPECT_TRUE(err.contains("is not a regular file")) << err.toStdString();
        const QByteArray name = QFileInfo(Path(c.selection)).fileName().toUtf8();
        int looks = 0;
        for (const QByteArray& line : ReadFile(log).split('\n')) {
            if (!line.contains("\"" + name + "\"") && !line.contains("/" + name + "\""))
                continue;
            EXPECT_TRUE(line.contains("O_PATH")) << line.toStdString();
            looks += line.contains("O_PATH");
        }
        EXPECT_GE(looks, 1) << "the trace shows no look at the selection";
        EXPECT_TRUE(QFileInfo(Path("files/pipe.ams")).exists());
        EXPECT_TRUE(QFileInfo(Path("fifo-link.ams")).isSymLink());
    }
}

// How many times the program traced into log was refused the FIFO for want of a reader: opened by its name,
// or through the descriptor of the run's look at it (/proc/self/fd/N).
int FifoOpensRefused(const QString& log, const QString& fifoName) {
    int count = 0;
    for (const QByteArray& line : ReadFile(log).split('\n'))
        count += (line.contains(QFile::encodeName(fifoName)) || line.contains("\"/proc/self/fd/")) &&
                 line.contains("ENXIO");
    return count;
}

// Waits until the program traced into log was refused the FIFO more often than count; false after 60 s.
bool WaitForFifoRefusals(const QString& log, const QString& fifoName, int count, const QProcess& program) {
    for (int waited = 0; waited < 6000 && program.state() == QProcess::Running; ++waited) {
        if (FifoOpensRefused(log, fifoName) > count)
            return true;
        usleep(10000);
    }
    return false;
}

// The run waits where OUTPUT, a FIFO, has no reader yet (its opens are refused with ENXIO, as strace shows):
// after the selection was read and before -r removes it. What the test puts at the selection's name
// meanwhile stays; where it puts nothing, the selection goes.
TEST_F(CommandLineSelectionFile, OnlyTheFileThatWasReadIsRemoved) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    const QByteArray mine = "3|/mine\n";
    const struct {
        const char* what;
        bool throughLink; // the selection given as a link to the file
        const char* act;  // what the test does while the run waits: "" nothing, "rename", "relink"
    } cases[] = {
        {"the file read", false, ""},
        {"another file renamed over it", false, "rename"},
        {"a link to the file read", true, ""},
        {"another file renamed over the link", true, "rename"},
        {"the link pointed at another file", true, "relink"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = Path(c.throughLink ? "link.ams" : "files/sel.ams");
        const QString other = Path("files/other.ams");
        const QString log = Path("trace.log");
        for (const QString& file : {Path("link.ams"), other, log})
            QFile::remove(file);
        WriteFile(Path("files/sel.ams"), "3|" + QFile::encodeName(Path("tree")) + '\n');
        if (c.throughLink)
            Link("files/sel.ams", "link.ams");
        const QString fifo = Path("out.csv");
        QFile::remove(fifo);
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        QProcess program;
        program.setProcessEnvironment(m_runner.Environment());
        program.start(strace,
                      {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log,
                       QStringLiteral("-e"), QStringLiteral("trace=open,openat"), QStringLiteral("-e"),
                       QStringLiteral("status=failed"), m_runner.Program(), QStringLiteral("-c"),
                       QStringLiteral("1414=1"), QStringLiteral("-l"), name, fifo, QStringLiteral("-r")});
        program.closeWriteChannel();
        ASSERT_TRUE(program.waitForStarted());
        const bool waiting = WaitForFifoRefusals(log, QStringLiteral("out.csv"), 0, program);
        if (!waiting) {
            SignalProgram(program, SIGKILL);
            program.waitForFinished();
            FAIL() << "the run never waited for the FIFO's reader: "
                   << program.readAllStandardError().toStdString();
        }
        const QByteArray act = c.act;
        if (act == "rename") {
            WriteFile(other, mine);
            ASSERT_EQ(rename(QFile::encodeName(other).constData(), QFile::encodeName(name).constData()), 0);
        } else if (act == "relink") {
            WriteFile(other, mine);
            const QString next = Path("link.new");
            ASSERT_EQ(symlink("files/other.ams", QFile::encodeName(next).constData()), 0);
            ASSERT_EQ(rename(QFile::encodeName(next).constData(), QFile::encodeName(name).constData()), 0);
        }
        // Refused again after the act: the run still waited, before -r, when the act landed.
        const int refused = FifoOpensRefused(log, QStringLiteral("out.csv"));
        ASSERT_TRUE(WaitForFifoRefusals(log, QStringLiteral("out.csv"), refused, program))
            << "the run went on before the act";
        const QByteArray listing = ReadFile(fifo);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_TRUE(listing.contains("listed.txt")) << listing.toStdString();
        const QFileInfo left(name);
        if (act.isEmpty()) {
            EXPECT_FALSE(left.exists() || left.isSymLink()) << "the selection was not removed";
        } else {
            EXPECT_EQ(ReadFile(name), mine) << "what was put at the name was removed";
            EXPECT_EQ(left.isSymLink(), act == "relink");
        }
        // The file a link led to is never removed.
        EXPECT_EQ(QFileInfo::exists(Path("files/sel.ams")), c.throughLink || !act.isEmpty());
    }
}

} // namespace
