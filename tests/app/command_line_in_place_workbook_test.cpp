// A workbook written in place by the built program: a user who may write the file but not its folder gets a
// whole workbook where the earlier listing was, as a shell's ">" would write there. The workbook goes there
// only once it is complete: a run stopped or failed before leaves the earlier workbook as it was. It is built
// beside the file, so that a copy into the file that fails part way keeps it there whole.
#include "tests/app/traced_program_helpers.h"
#include "tests/support/test_mount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

bool ChangeMode(const QString& path, mode_t mode) {
    return chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool GiveTo(const QString& path, uid_t uid) {
    return chown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

// The rows of the workbook's sheet as openpyxl reads them, one line each; empty when it cannot.
QByteArray SpreadsheetRows(const QString& workbook) {
    return RunTool(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sys, openpyxl\n"
                                   "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows("
                                   "values_only=True):\n"
                                   "    print(row)\n"),
                    workbook});
}

// How many rows of the workbook's sheet, as openpyxl reads it, name one of the listed files
// (f<folder>-<n>.txt); -1 when it cannot be read.
int ListedFileRows(const QString& workbook) {
    const QByteArray out = RunTool(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import re, sys, openpyxl\n"
                        "sheet = openpyxl.load_workbook(sys.argv[1], read_only=True).active\n"
                        "print(sum(1 for row in sheet.iter_rows(values_only=True)\n"
                        "          if any(isinstance(v, str) and re.fullmatch(r'f\\d+-\\d+\\.txt', v)\n"
                        "                 for v in row)))\n"),
         workbook});
    bool number = false;
    const int rows = out.trimmed().toInt(&number);
    return number ? rows : -1;
}

// Whether the process has a file open that has no name in its temporary folder (made with O_TMPFILE, or
// named "spool-" and removed where the file system makes no such files): only a workbook being built (its
// copy made aside and its sheet's spool) has one.
bool BuildsAWorkbook(qint64 pid) {
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QByteArray text(target, static_cast<qsizetype>(n));
        if ((text.contains("/#") || text.contains("/spool-")) && text.endsWith(" (deleted)"))
            return true;
    }
    return false;
}

struct stat StatOf(const QString& path) {
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

// An earlier workbook with a second name, which keeps every run writing it in place, and a tree whose
// listing takes long enough to be stopped while its workbook is built.
class InPlaceWorkbookRuns : public ::testing::Test {
protected:
    static constexpr int kFolders = 20;
    static constexpr int kFilesPerFolder = 1000;

    void SetUp() override {
        const QString home = m_runner.Home();
        for (int d = 0; d < kFolders; ++d) {
            const QString folder = home + QStringLiteral("/tree/d%1").arg(d);
            ASSERT_TRUE(QDir().mkpath(folder));
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const int fd = open(QFile::encodeName(folder + QStringLiteral("/f%1-%2.txt").arg(d).arg(f)),
                                    O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0) << strerror(errno);
                close(fd);
            }
        }
        WriteFile(home + QStringLiteral("/earlier/old-listed.txt"), "old");
    }

    // Writes the earlier workbook to out and gives it a second name.
    void MakeEarlierWorkbook(const QString& out) {
        const ProgramResult first = m_runner.Run(
            QStringList{QStringLiteral("-l"), m_runner.Home() + QStringLiteral("/earlier"), out} + kXlsx);
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        m_out = out;
        m_secondName = out + QStringLiteral(".second-name");
        ASSERT_EQ(link(QFile::encodeName(out).constData(), QFile::encodeName(m_secondName).constData()), 0)
            << strerror(errno);
        m_earlier = ReadFile(out);
        ASSERT_FALSE(m_earlier.isEmpty());
        m_inode = StatOf(out).st_ino;
    }

    QStringList Arguments(const QStringList& more = {}) const {
        return QStringList{QStringLiteral("-l"), m_runner.Home() + QStringLiteral("/tree"), m_out} + kXlsx +
               more;
    }

    // The earlier workbook is there as it was, under both its names.
    void ExpectEarlierWorkbook() const {
        EXPECT_TRUE(ReadFile(m_out) == m_earlier)
            << ReadFile(m_out).size() << " bytes in place of " << m_earlier.size();
        EXPECT_EQ(StatOf(m_out).st_ino, m_inode);
        EXPECT_EQ(StatOf(m_secondName).st_ino, m_inode);
        EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), m_out}), 0);
    }

    // The new workbook is there whole, in the same file.
    void ExpectNewWorkbook() const {
        EXPECT_EQ(StatOf(m_out).st_ino, m_inode);
        EXPECT_EQ(StatOf(m_secondName).st_ino, m_inode);
        EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), m_out}), 0);
        EXPECT_EQ(ListedFileRows(m_out), kFolders * kFilesPerFolder);
    }

    const QStringList kXlsx = {QStringLiteral("-c"), QStringLiteral("1713=1")};
    ProgramRunner m_runner;
    QString m_out;
    QString m_secondName;
    QByteArray m_earlier;
    ino_t m_inode = 0;
};

} // namespace

TEST_F(InPlaceWorkbookRuns, ACompleteRunPutsTheWholeWorkbookInPlace) {
    ASSERT_NO_FATAL_FAILURE(MakeEarlierWorkbook(m_runner.Home() + QStringLiteral("/out.xlsx")));
    const ProgramResult run = m_runner.Run(Arguments());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ExpectNewWorkbook();
    EXPECT_FALSE(ReadFile(m_out).contains("old-listed"));
}

// Stopped once its workbook is being built: the run ends stopped and the earlier workbook stays.
TEST_F(InPlaceWorkbookRuns, AStopWhileTheWorkbookIsBuiltLeavesTheEarlierOne) {
    ASSERT_NO_FATAL_FAILURE(MakeEarlierWorkbook(m_runner.Home() + QStringLiteral("/out.xlsx")));
    QProcess process;
    m_runner.Start(process, Arguments());
    ASSERT_TRUE(process.waitForStarted());
    bool ended = false;
    while (!ended && !BuildsAWorkbook(process.processId()))
        ended = process.waitForFinished(1);
    ASSERT_FALSE(ended) << "the run ended before its workbook was seen built";
    SignalProgram(process, SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    ExpectEarlierWorkbook();
}

// Stopped (SIGTERM) once its workbook is being copied into the file: the copy is finished and the run is
// done, since the file then holds the whole new workbook. strace holds the copy's first step.
TEST_F(InPlaceWorkbookRuns, AStopOnceTheWorkbookIsBeingCopiedInIsTooLate) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is needed to hold the copy";
    ASSERT_NO_FATAL_FAILURE(MakeEarlierWorkbook(m_runner.Home() + QStringLiteral("/out.xlsx")));
    QProcess process;
    process.setProcessEnvironment(m_runner.Environment());
    process.start(strace,
                  QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                              QStringLiteral("/dev/null"), QStringLiteral("-e"),
                              QStringLiteral("inject=fallocate:delay_enter=4000000"), m_runner.Program()} +
                      Arguments());
    ASSERT_TRUE(process.waitForStarted());
    const std::optional<CHeldCall> held =
        WaitForHeldCall(static_cast<pid_t>(process.processId()), {SYS_fallocate}, 120000);
    ASSERT_TRUE(held) << "the run never came to copy its workbook in";
    const std::vector<pid_t> program = DescendantsOf(static_cast<pid_t>(process.processId()));
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(kill(program.front(), SIGTERM), 0);
    EXPECT_TRUE(StillHeld(*held)) << "the stop came after the copy's first step had been let go";
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray err = process.readAllStandardError();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    ExpectNewWorkbook();
}

// Stopped at moments spread over whole runs: each ends stopped with the earlier workbook, or done with the
// whole new one; never with a part of it.
TEST_F(InPlaceWorkbookRuns, AStopAtAnyMomentLeavesTheEarlierWorkbookOrTheWholeNewOne) {
    ASSERT_NO_FATAL_FAILURE(MakeEarlierWorkbook(m_runner.Home() + QStringLiteral("/out.xlsx")));
    QElapsedTimer timer;
    timer.start();
    const ProgramResult whole = m_runner.Run(Arguments());
    const qint64 runMs = timer.elapsed();
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    constexpr int kMoments = 8;
    int stopped = 0;
    for (int i = 1; i <= kMoments; ++i) {
        SCOPED_TRACE(i);
        WriteFile(m_out, m_earlier); // the same file, its earlier bytes again
        QProcess process;
        m_runner.Start(process, Arguments());
        ASSERT_TRUE(process.waitForStarted());
        // Before its handler is installed (in the dynamic loader) nothing can catch the signal.
        while (!CatchesSignal(process.processId(), SIGINT))
            ASSERT_FALSE(process.waitForFinished(0)) << process.readAllStandardError().toStdString();
        QThread::usleep(static_cast<unsigned long>(runMs * 1000 * i / kMoments));
        SignalProgram(process, SIGINT);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QByteArray err = process.readAllStandardError();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
        if (process.exitCode() == 1) {
            ++stopped;
            ExpectEarlierWorkbook();
        } else {
            ASSERT_EQ(process.exitCode(), 0) << err.toStdString();
            ExpectNewWorkbook();
        }
    }
    // The early moments come before the run's end on any machine.
    EXPECT_GT(stopped, 0);
}

// A run that fails after the workbook is complete (a listing in each folder under a name that is no plain
// file name) leaves the earlier workbook: a failed run puts nothing in place.
TEST_F(InPlaceWorkbookRuns, AFailedRunLeavesTheEarlierWorkbook) {
    ASSERT_NO_FATAL_FAILURE(MakeEarlierWorkbook(m_runner.Home() + QStringLiteral("/out.xlsx")));
    const ProgramResult run = m_runner.Run(Arguments(
        {QStringLiteral("-c"), QStringLiteral("1426=1"), QStringLiteral("-c"), QStringLiteral("1451=a/b")}));
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("a/b")) << run.err.toStdString();
    ExpectEarlierWorkbook();
}

// The earlier workbook's file system has no room for the new one: the run fails with the system's reason
// and the earlier workbook stays whole.
TEST_F(InPlaceWorkbookRuns, AFileSystemWithoutRoomForTheWorkbookLeavesTheEarlierOne) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    const QString small = m_runner.Home() + QStringLiteral("/small");
    CTestMount mount(small, "tmpfs", "size=1m");
    if (!mount.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    ASSERT_NO_FATAL_FAILURE(MakeEarlierWorkbook(small + QStringLiteral("/out.xlsx")));
    // All the room left but 64 KiB, far less than the new workbook needs.
    struct statvfs fs {};
    ASSERT_EQ(statvfs(mount.path.constData(), &fs), 0);
    const qint64 free = static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
    ASSERT_GT(free, 64 * 1024);
    WriteFile(small + QStringLiteral("/filler"), QByteArray(free - 64 * 1024, 'x'));
    const ProgramResult run = m_runner.Run(Arguments());
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(strerror(ENOSPC))) << run.err.toStdString();
    ExpectEarlierWorkbook();
}

// The copy into the file fails part way (a file-size limit, set once the workbook is complete and its copy
// has begun): the run fails with the system's reason, and the whole workbook is kept beside the file, under
// the name the message gives, though no byte more may be written.
TEST_F(InPlaceWorkbookRuns, ACopyThatFailsPartWayKeepsTheWholeWorkbookBeside) {
    if (const QString why = WhyNoStrace(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        GTEST_SKIP() << "prlimit is not installed";
    constexpr qint64 kLimit = 64 * 1024;
    ASSERT_NO_FATAL_FAILURE(MakeEarlierWorkbook(m_runner.Home() + QStringLiteral("/out.xlsx")));
    // Held in the first write into the file (strace -P: calls on that file only).
    const QString writes = QStringLiteral("write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile");
    CTracedProgram program({geteuid(), std::nullopt},
                           QStringList{QStringLiteral("-P"), m_out} + HoldOptions(writes, 4000, 1),
                           Arguments(), m_runner.Home());
    const std::optional<CHeldCall> held = program.WaitForHeld(
        {SYS_write, SYS_pwrite64, SYS_writev, SYS_pwritev, SYS_pwritev2, SYS_copy_file_range, SYS_sendfile},
        120000);
    ASSERT_TRUE(held) << "the run never wrote into the file";
    EXPECT_EQ(QProcess::execute(prlimit, {QStringLiteral("--pid"), QString::number(held->thread),
                                          QStringLiteral("--fsize=%1").arg(kLimit)}),
              0);
    EXPECT_TRUE(StillHeld(*held)) << "the limit was set after the write had been let go";
    const ProgramResult run = program.Finish();
    EXPECT_FALSE(run.crashed) << "ended by a signal (SIGXFSZ)";
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(strerror(EFBIG))) << run.err.toStdString();
    // The file is the same, cut at the limit.
    EXPECT_EQ(StatOf(m_out).st_ino, m_inode);
    EXPECT_EQ(StatOf(m_secondName).st_ino, m_inode);
    EXPECT_EQ(StatOf(m_out).st_size, kLimit);
    const QStringList kept =
        QDir(m_runner.Home()).entryList({QStringLiteral("out-kept-*.xlsx")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(kept[0].toUtf8())) << run.err.toStdString();
    const QString workbook = m_runner.Home() + u'/' + kept[0];
    EXPECT_GT(StatOf(workbook).st_size, kLimit);
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), workbook}), 0);
    EXPECT_EQ(ListedFileRows(workbook), kFolders * kFilesPerFolder);
}

TEST(CommandLineInPlaceWorkbook, AWritableWorkbookInAFolderTheUserMayNotWriteIsReplacedWhole) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as a second user";
    ProgramRunner runner;
    const QString home = runner.Home();
    const QStringList xlsx = {QStringLiteral("-c"), QStringLiteral("1713=1")};
    WriteFile(home + QStringLiteral("/earlier/old-listed.txt"), "old");
    WriteFile(home + QStringLiteral("/tree/a.txt"), "a");
    WriteFile(home + QStringLiteral("/tree/sub/b.txt"), "bb");
    const QString folder = home + QStringLiteral("/shared");
    const QString out = folder + QStringLiteral("/out.xlsx");
    QDir().mkpath(folder);
    const ProgramResult first =
        runner.Run(QStringList{QStringLiteral("-l"), home + QStringLiteral("/earlier"), out} + xlsx);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_TRUE(ChangeMode(out, 0666));
    ASSERT_TRUE(ChangeMode(folder, 0555));
    // Everything else is the second user's: the home, its temporary folder and configuration, the tree.
    ASSERT_TRUE(ChangeMode(home, 0755));
    for (const QString& path : {home, home + QStringLiteral("/tmp"), home + QStringLiteral("/tree"),
                                home + QStringLiteral("/tree/a.txt"), home + QStringLiteral("/tree/sub"),
                                home + QStringLiteral("/tree/sub/b.txt")})
        ASSERT_TRUE(GiveTo(path, kNobody)) << path.toStdString();

    QProcess process;
    process.setChildProcessModifier([] {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(100);
    });
    runner.Start(process, QStringList{QStringLiteral("-l"), home + QStringLiteral("/tree"), out} + xlsx);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    // Written in place: the same file, the folder as it was.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("out.xlsx")});
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), out}), 0);
    const QByteArray sheet = RunTool(QStringLiteral("unzip"),
                                     {QStringLiteral("-p"), out, QStringLiteral("xl/worksheets/sheet1.xml")});
    EXPECT_TRUE(sheet.contains("a.txt") && sheet.contains("b.txt")) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("old-listed")) << sheet.toStdString();
    // Read by a spreadsheet library where one is installed.
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) == 0) {
        const QByteArray rows = SpreadsheetRows(out);
        EXPECT_TRUE(rows.contains("a.txt") && rows.contains("b.txt")) << rows.toStdString();
        EXPECT_FALSE(rows.contains("old-listed")) << rows.toStdString();
    }
}
