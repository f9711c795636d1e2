#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the process's main thread holds SIGINT and SIGTERM blocked.
bool StopSignalsBlocked(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigBlk:")) {
            const qulonglong mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            const qulonglong stop = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
            return (mask & stop) == stop;
        }
    }
    return false;
}

qsizetype EntryCount(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size();
}

// SIGINT and SIGTERM at a spread of moments while a command-line run starts: the run ends stopped (1) with
// the older listing as it was, or done (0) with the new one; it never dies by the signal. The folder that
// a killed run left in the temporary folder, which the program removes before anything else, makes its
// start long enough to be hit.
TEST(EarlyStopSignals, StopARunAtEveryMomentOfItsStart) {
    ProgramRunner runner;
    const QString home = runner.Home();
    WriteFile(home + QStringLiteral("/tree/a.txt"), "a");
    const QString output = home + QStringLiteral("/out.csv");
    const QString leftover = home + QStringLiteral("/tmp/ambrelon-Ab12Cd");
    constexpr int kLeftoverFiles = 4000;
    const int delaysMs[] = {0, 2, 5, 10, 15, 20, 30, 45, 60, 80, 100, 150, 200, 300, 450, 600};
    for (size_t i = 0; i < std::size(delaysMs); ++i) {
        const int signalNumber = i % 2 == 0 ? SIGINT : SIGTERM;
        SCOPED_TRACE(testing::Message() << "signal " << signalNumber << " after " << delaysMs[i] << " ms");
        WriteFile(output, "older listing");
        QDir().mkpath(leftover);
        ASSERT_EQ(chmod(leftover.toLocal8Bit().constData(), 0700), 0);
        for (int f = EntryCount(leftover); f < kLeftoverFiles; ++f)
            WriteFile(leftover + QStringLiteral("/f%1").arg(f), QByteArray());

        QProcess process;
        runner.Start(process, {QStringLiteral("-l"), home + QStringLiteral("/tree"), output,
                               QStringLiteral("-c"), QStringLiteral("1414=1")});
        ASSERT_TRUE(process.waitForStarted());
        // The moments count from when the program's own code runs: it has blocked the stop signals, or
        // begun to remove the leftover folder.
        const qint64 pid = process.processId();
        QElapsedTimer waited;
        waited.start();
        while (!StopSignalsBlocked(pid) && EntryCount(leftover) == kLeftoverFiles &&
               process.state() == QProcess::Running && waited.elapsed() < 10000)
            usleep(100);
        usleep(static_cast<useconds_t>(delaysMs[i]) * 1000);
        ::kill(static_cast<pid_t>(pid), signalNumber);
        ASSERT_TRUE(process.waitForFinished(30000));
        const QByteArray err = process.readAllStandardError();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << "died by the signal";
        const int code = process.exitCode();
        EXPECT_TRUE(code == 0 || code == 1) << code << ": " << err.toStdString();
        if (code == 1) {
            EXPECT_EQ(ReadFile(output), QByteArray("older listing"));
        } else {
            EXPECT_TRUE(ReadFile(output).contains("a.txt")) << ReadFile(output).toStdString();
        }
    }
}

} // namespace
