// What a new user meets on the command line: messages that name what was given, switches checked,
// temporary folders removed, the program folder found, problems reported, volume rows filled.
#include "platform/OwnNames.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

class CommandLineFaults : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree = m_runner.Home() + QStringLiteral("/tree");
        WriteFile(m_tree + QStringLiteral("/a.txt"), "hello\n");
        WriteFile(m_tree + QStringLiteral("/sub/b.csv"), "x\n");
    }
    QString Path(const char* name) const { return m_runner.Home() + u'/' + QString::fromUtf8(name); }
    QStringList TempFolders() const {
        return QDir(m_runner.Home() + QStringLiteral("/tmp"))
            .entryList({QStringLiteral("ambrelon-*")}, QDir::Dirs | QDir::Hidden);
    }

    ProgramRunner m_runner;
    QString m_tree;
};

// Each rejected selection names what was given and why, once, in plain text.
TEST_F(CommandLineFaults, SelectionMessagesNameWhatWasGiven) {
    QByteArray binary("Rar!\x1A\x07\x01\x00", 8);
    binary += QByteArray(2000, '\0') + QByteArray(300, '\x9B');
    WriteFile(Path("archive.rar"), binary);
    WriteFile(Path("binary.ams"), binary);
    WriteFile(Path("states.ams"), "5|" + m_tree.toUtf8() + "\nno bar here\n2|" + m_tree.toUtf8() + "\n");
    struct Case {
        QStringList args;
        int status;
        QString expected;
    };
    const Case cases[] = {
        {{"-l", Path("nothing"), Path("o.csv")},
         3,
         QStringLiteral("There is no folder \"%1\" and no selection file \"%1.ams\".").arg(Path("nothing"))},
        {{"-l", Path("nothing.ams"), Path("o.csv")},
         3,
         QStringLiteral("There is no folder or selection file \"%1\".").arg(Path("nothing.ams"))},
        {{"-l", Path("archive.rar"), Path("o.csv")},
         3,
         QStringLiteral("is neither a folder nor a selection file")},
        {{"-l", Path("binary.ams"), Path("o.csv")},
         3,
         QStringLiteral("is neither a folder nor a selection file")},
        {{"-l", Path("states.ams"), Path("o.csv"), "-c", "1414=1"}, 0, QStringLiteral("is neither 2 nor 3")},
        {{"-l", Path("states.ams"), Path("o.csv"), "-c", "1414=1"},
         0,
         QStringLiteral("Skipped \"no bar here\": the line has no \"|\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramResult r = m_runner.Run(c.args);
        EXPECT_EQ(r.exitCode, c.status) << r.err.toStdString();
        const QString err = QString::fromUtf8(r.err);
        EXPECT_TRUE(err.contains(c.expected)) << r.err.toStdString();
        EXPECT_LT(err.size(), 600) << "no file content is echoed";
        EXPECT_FALSE(err.contains(QStringLiteral("Ambrelon: "))) << "the program is named once";
        EXPECT_FALSE(err.contains(QChar(0xFFFD)));
    }
}

// An output that names a folder is refused: nothing is written beside it or into it.
TEST_F(CommandLineFaults, OutputThatNamesAFolderIsRefused) {
    const QString folder = Path("rel");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& output : {folder, folder + u'/', QStringLiteral("rel")}) {
        SCOPED_TRACE(output.toStdString());
        const ProgramResult r = m_runner.Run(
            {QStringLiteral("-l"), m_tree, output, QStringLiteral("-c"), QStringLiteral("1414=1")});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_TRUE(r.err.contains("names a folder")) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("rel.csv")));
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(CommandLineFaults, HelpVersionAndUsageErrors) {
    struct Case {
        QStringList args;
        int status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{"-h"}, 0, "-l SELECTION [OUTPUT]", nullptr},
        {{"--help"}, 0, "-c KEY=VALUE", nullptr},
        {{"-l", "/nowhere", "--version"}, 0, "Ambrelon ", nullptr},
        {{"-q", "-l", "/nowhere"}, 2, nullptr, "unknown switch \"-q\""},
        {{"-l", "/nowhere", "out.csv", "-c", "1414=5"}, 2, nullptr, "1414=5"},
        {{"-l", "/nowhere", "out.csv", "-c", "7777=1"}, 2, nullptr, "names no option"},
        // Keys of a configuration beside the options: taken (the run then fails on its selection).
        {{"-l", "/nowhere", "out.csv", "-c", "1517=1"}, 3, nullptr, "/nowhere"},
        {{"-l", "/nowhere", "out.csv", "-c", "1610=0"}, 3, nullptr, "/nowhere"},
        {{"-l", "/nowhere", "out.csv", "-c", "1517=yes"}, 2, nullptr, "1517=yes"},
        {{"stray"}, 2, nullptr, "follows no switch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramResult r = m_runner.Run(c.args);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, c.status) << r.err.toStdString();
        if (c.out) {
            EXPECT_TRUE(r.out.contains(c.out)) << r.out.toStdString();
        }
        if (c.err) {
            EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        }
    }
}

// A folder whose name is not valid UTF-8 is listed when given on the command line.
TEST_F(CommandLineFaults, FolderNamedWithInvalidUtf8) {
    const char* script = R"PY(
import os, subprocess, sys
program, home = sys.argv[1], sys.argv[2]
folder = os.fsencode(home) + b'/bad\xff\xfename'
os.makedirs(folder + b'/inner')
open(folder + b'/inner/f\xe9.txt', 'wb').write(b'12345')
out = os.fsencode(home) + b'/out.csv'
r = subprocess.run([program, '-l', folder, out, '-c', '1414=1'], capture_output=True)
assert r.returncode == 0, r.stderr
rows = open(out, 'rb').read()
# Writers show a byte that is not UTF-8 as its escape.
assert b'\r\nf\\xE9.txt;;5;' in rows, rows
)PY";
    QProcess python;
    python.setProcessEnvironment(m_runner.Environment());
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), m_runner.Program(), m_runner.Home()});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// No private temporary folder outlives its run, also one that was stopped; one that a killed run left is
// removed by the next start, one that a running program holds is kept.
TEST_F(CommandLineFaults, TemporaryFoldersAreRemoved) {
    const QString temp = m_runner.Home() + QStringLiteral("/tmp");
    const QString heldName = QString::fromStdString(MakeTempFolderName());
    const QString abandoned = temp + u'/' + QString::fromStdString(MakeTempFolderName());
    const QString held = temp + u'/' + heldName;
    for (const QString& folder : {abandoned, held}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        WriteFile(folder + QStringLiteral("/AMQ1234.csv"), "old");
        chmod(folder.toLocal8Bit().constData(), 0700);
        const struct utimbuf old { 1000000000, 1000000000 };
        utime(folder.toLocal8Bit().constData(), &old);
    }
    const int lock = open(held.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);

    const ProgramResult r = m_runner.Run(
        {QStringLiteral("-l"), m_tree, Path("out.csv"), QStringLiteral("-c"), QStringLiteral("1414=1")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(TempFolders(), QStringList{heldName});

    // A run that fails, and one that is stopped by SIGTERM, leave nothing behind either.
    m_runner.Run({QStringLiteral("-l"), Path("none"), Path("out.csv")});
    QProcess process;
    m_runner.Start(process, {QStringLiteral("-l"), QStringLiteral("/usr"), Path("long.csv"),
                             QStringLiteral("-c"), QStringLiteral("1414=1"), QStringLiteral("1219=1")});
    ASSERT_TRUE(process.waitForStarted());
    // The run is under way once it stages its listing beside the output.
    while (NamelessFilesOpen(process.processId(), m_runner.Home()) == 0)
        ASSERT_FALSE(process.waitForFinished(10)) << process.readAllStandardError().toStdString();
    SignalProgram(process, SIGTERM);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(TempFolders(), QStringList{heldName});
    close(lock);
}

// The built program finds its program folder by itself: an HTML listing with a locked table header
// embeds the scripts that come with the program.
TEST_F(CommandLineFaults, HtmlListingEmbedsTheProgramsScripts) {
    const ProgramResult r =
        m_runner.Run({QStringLiteral("-l"), m_tree, Path("page.html"), QStringLiteral("-c"),
                      QStringLiteral("1413=1"), QStringLiteral("1716=1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray page = ReadFile(Path("page.html"));
    EXPECT_TRUE(page.contains("<script type=\"text/javascript\">"));
    EXPECT_TRUE(page.contains("floatThead")) << "the header-locking script is embedded";
    EXPECT_TRUE(page.contains("jQuery")) << "and the library it needs";
}

// A folder that cannot be read and a file that cannot be examined are listed, counted in the summary and
// reported on standard error; the run still succeeds, and the cells nothing was read for are empty.
TEST_F(CommandLineFaults, UnreadableEntriesAreReportedNotHidden) {
    WriteFile(m_tree + QStringLiteral("/locked/secret.txt"), "s");
    WriteFile(m_tree + QStringLiteral("/listonly/x.txt"), "xyz");
    const QString home = m_runner.Home();
    const QString output = home + QStringLiteral("/tmp/out.csv");
    for (const QString& path : {home, m_tree, m_tree + QStringLiteral("/sub")})
        chmod(path.toLocal8Bit().constData(), 0755);
    chmod((home + QStringLiteral("/tmp")).toLocal8Bit().constData(), 01777);
    chmod((m_tree + QStringLiteral("/locked")).toLocal8Bit().constData(), 0);
    chmod((m_tree + QStringLiteral("/listonly")).toLocal8Bit().constData(), 0644);

    // Root reads every folder: the program runs as an unprivileged user then.
    QStringList args{QStringLiteral("-l"),
                     m_tree,
                     output,
                     QStringLiteral("-c"),
                     QStringLiteral("1414=1"),
                     QStringLiteral("1514=1"),
                     QStringLiteral("1519=0"),
                     QStringLiteral("1420=")};
    QString program = m_runner.Program();
    if (geteuid() == 0) {
        args.prepend(program);
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups")} +
               args;
        program = QStringLiteral("setpriv");
    }
    QProcess process;
    process.setProcessEnvironment(m_runner.Environment());
    process.setWorkingDirectory(home + QStringLiteral("/tmp"));
    process.start(program, args);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    chmod((m_tree + QStringLiteral("/locked")).toLocal8Bit().constData(), 0755);
    chmod((m_tree + QStringLiteral("/listonly")).toLocal8Bit().constData(), 0755);

    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("2 files or folders could not be read")) << err.toStdString();
    EXPECT_TRUE(
        err.contains((m_tree + QStringLiteral("/locked: reading the folder: Permission denied")).toUtf8()))
        << err.toStdString();
    EXPECT_TRUE(err.contains((m_tree + QStringLiteral("/listonly/x.txt: examining the file")).toUtf8()))
        << err.toStdString();
    const QByteArray csv = ReadFile(output);
    EXPECT_TRUE(csv.contains("Could not be read: 2")) << csv.toStdString();
    // Name;Count;Size;Last write date;Attributes
    EXPECT_TRUE(csv.contains("\r\nx.txt;;;;")) << "no size, no date: " << csv.toStdString();
    EXPECT_TRUE(csv.contains("\r\na.txt;;6;")) << csv.toStdString();
}

// The root folder's row carries its volume: the file system as its type, named "/" and not "//".
TEST_F(CommandLineFaults, RootFolderRowCarriesItsVolume) {
    const QByteArray fsType = RunTool(QStringLiteral("findmnt"), {"-n", "-o", "FSTYPE", "/"}).trimmed();
    ASSERT_FALSE(fsType.isEmpty());
    WriteFile(Path("root.ams"), "2|/\n");
    const ProgramResult r =
        m_runner.Run({QStringLiteral("-l"), Path("root.ams"), Path("root.csv"), "-c", "1414=1", "1224=1",
                      "1217=1", "1528=1", "1514=0", "1519=0", "1420="});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = ReadFile(Path("root.csv")).split('\n');
    QByteArray rootRow;
    for (const QByteArray& line : lines)
        if (line.startsWith("/"))
            rootRow = line;
    ASSERT_FALSE(rootRow.isEmpty()) << ReadFile(Path("root.csv")).left(400).toStdString();
    EXPECT_FALSE(rootRow.startsWith("//")) << rootRow.toStdString();
    EXPECT_TRUE(rootRow.contains(";" + fsType + ";")) << rootRow.toStdString();
}

// With a display, a message box that waits for OK is closed by a stop signal, and the run ends with the
// status it had.
TEST_F(CommandLineFaults, StopSignalClosesAMessageBox) {
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted())
        GTEST_SKIP() << "no Xvfb";
    QByteArray display;
    while (!display.contains('\n') && xvfb.waitForReadyRead(20000))
        display += xvfb.readAllStandardOutput();
    ASSERT_TRUE(display.contains('\n'));
    QProcessEnvironment env = m_runner.Environment();
    env.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(display.trimmed()));
    QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
    xenv.insert(QStringLiteral("DISPLAY"), env.value(QStringLiteral("DISPLAY")));
    const auto windowTree = [&xenv](QByteArray& tree) {
        QProcess info;
        info.setProcessEnvironment(xenv);
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        if (!info.waitForFinished(20000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
            return false;
        tree = info.readAllStandardOutput();
        return true;
    };
    // The server answers before the program is started, so a refused connection is the server's fault.
    QByteArray tree;
    QElapsedTimer waited;
    waited.start();
    while (!windowTree(tree) && waited.elapsed() < 20000)
        QThread::msleep(50);
    ASSERT_TRUE(windowTree(tree)) << "Xvfb on " << display.trimmed().toStdString()
                                  << " accepts no client: " << xvfb.readAllStandardError().toStdString();
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(m_runner.Program(), {QStringLiteral("-l"), Path("nothing"), Path("o.csv")});
    ASSERT_TRUE(program.waitForStarted());
    while (!CatchesSignal(program.processId(), SIGTERM))
        ASSERT_FALSE(program.waitForFinished(10)) << program.readAllStandardError().toStdString();
    // The error box is up once the display holds a window of that caption.
    const auto boxShown = [&] { return windowTree(tree) && tree.contains("\"Error\""); };
    while (!boxShown())
        ASSERT_FALSE(program.waitForFinished(10)) << program.readAllStandardError().toStdString();
    SignalProgram(program, SIGTERM);
    const bool ended = program.waitForFinished(30000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    xvfb.terminate();
    xvfb.waitForFinished();
    ASSERT_TRUE(ended) << "the message box kept the program waiting";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 3);
}

} // namespace
