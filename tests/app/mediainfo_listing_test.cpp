/*
 * Runs the program from the command line with faults turned on by an environment variable, over a
 * folder of two WAV files made by sox and files whose contents begin with a fault marker. One test
 * reads the CSV output: the good files keep a format and two channels, while the marked files have
 * only empty or zero cells. The other test starts the run in the background, finds its helper
 * processes through /proc, sends SIGTERM, and checks that the program exits with 1 and that no
 * helper remains.
 */
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdlib>

// "Use MediaInfo" from the command line: a file MediaInfoLib crashes, overruns or hangs on costs only its
// own media cells, and a stop signal ends the run at once with no helper left behind.

namespace {

// The helpers (by process id) that the process pid started and that still run.
QList<qint64> HelpersOf(qint64 pid) {
    QList<qint64> helpers;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        // Only the numbered entries in /proc are processes.
        if (!number)
            continue;
        const QByteArray status = ReadFile(QStringLiteral("/proc/%1/status").arg(child));
        const QByteArray cmdline = ReadFile(QStringLiteral("/proc/%1/cmdline").arg(child));
        // A helper is a direct child of pid, as its status PPid line shows, whose command line
        // contains --mediainfo-helper.
        if (status.contains("\nPPid:\t" + QByteArray::number(pid) + '\n') &&
            cmdline.contains("--mediainfo-helper"))
            helpers.append(child);
    }
    return helpers;
}

class MediaInfoListing : public ::testing::Test {
protected:
    void SetUp() override {
        // The final argument 1 makes setenv replace any value already set.
        setenv("AMBRELON_MEDIAINFO_FAULTS", "1", 1);
        m_tree = m_runner.Home() + QStringLiteral("/media");
        QDir().mkpath(m_tree);
        // The names are chosen so that the b- files sort between the two good ones.
        for (const char* name : {"a-good.wav", "c-good.wav"})
            RunTool(QStringLiteral("sox"),
                    {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                     QStringLiteral("-c"), QStringLiteral("2"), m_tree + u'/' + QLatin1String(name),
                     QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"),
                     QStringLiteral("440")});
    }

    QStringList Args(const QString& output) const {
        // CSV; Name, media format, frequency, channels and length; MediaInfoLib for every media file.
        return {QStringLiteral("-c"),
                QStringLiteral("1414=1"),
                QStringLiteral("1714=1"),
                QStringLiteral("1402=0"),
                QStringLiteral("1391=0"),
                QStringLiteral("1215=0"),
                QStringLiteral("1220=0"),
                QStringLiteral("1233=1"),
                QStringLiteral("1235=1"),
                QStringLiteral("1237=1"),
                QStringLiteral("1239=1"),
                QStringLiteral("-l"),
                m_tree,
                output};
    }

    ProgramRunner m_runner;
    QString m_tree;
};

} // namespace

TEST_F(MediaInfoListing, FailingFilesLoseOnlyTheirOwnCells) {
    WriteFile(m_tree + QStringLiteral("/b-crash.wav"), "AMFAULT-CRASH" + QByteArray(5000, 'x'));
    WriteFile(m_tree + QStringLiteral("/b-memory.wav"), "AMFAULT-ALLOC" + QByteArray(5000, 'x'));
    const QString output = m_runner.Home() + QStringLiteral("/listing.csv");
    const ProgramResult r = m_runner.Run(Args(output));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines =
        QString::fromUtf8(ReadFile(output)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    int checked = 0;
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char(';'));
        if (cells.value(0).startsWith(QLatin1String("a-good")) ||
            cells.value(0).startsWith(QLatin1String("c-good"))) {
            // Each good file still reports the two channels sox gave it.
            EXPECT_EQ(cells.value(3), QStringLiteral("2")) << line.toStdString(); // channels
            EXPECT_FALSE(cells.value(1).isEmpty()) << line.toStdString();
            ++checked;
        } else if (cells.value(0).startsWith(QLatin1String("b-"))) {
            // Every cell after the name must be empty or 0 for a marked file.
            for (qsizetype k = 1; k < cells.size(); ++k)
                EXPECT_TRUE(cells[k].trimmed().isEmpty() || cells[k].trimmed() == QLatin1String("0"))
                    << line.toStdString();
            ++checked;
        }
    }
    // Four rows: two good and two marked; the header and any other line match neither prefix.
    EXPECT_EQ(checked, 4) << lines.join(u'\n').toStdString();
}

TEST_F(MediaInfoListing, AStopSignalEndsARunWhoseHelperHangs) {
    WriteFile(m_tree + QStringLiteral("/b-hang.wav"), "AMFAULT-HANG" + QByteArray(5000, 'x'));
    QProcess process;
    m_runner.Start(process, Args(m_runner.Home() + QStringLiteral("/listing.csv")));
    ASSERT_TRUE(process.waitForStarted());
    // The hanging helper shows up once the run reaches the marked file.
    QList<qint64> helpers;
    // Polls every 100 ms, for about 30 seconds at most, until a helper of the started process
    // appears.
    for (int i = 0; i < 300 && helpers.isEmpty(); ++i) {
        QThread::msleep(100);
        helpers = HelpersOf(process.processId());
    }
    ASSERT_FALSE(helpers.isEmpty());
    QThread::msleep(500);
    SignalProgram(process, SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    // Exit code 1 rather than a crash exit shows that the program ended through its own exit path
    // after the signal.
    EXPECT_EQ(process.exitCode(), 1);
    QThread::msleep(200);
    // A helper counts as left behind only if its /proc entry exists and still names
    // --mediainfo-helper, since its process id may have been reused.
    for (const qint64 helper : helpers)
        EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(helper)) &&
                     ReadFile(QStringLiteral("/proc/%1/cmdline").arg(helper)).contains("--mediainfo-helper"))
            << helper;
}
