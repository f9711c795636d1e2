// A stop signal at any moment of a command-line run: before the new listing is in place the run ends
// stopped with the old listing as it was; once it is in place the run is done, whatever signal comes.
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

namespace {

ino_t Inode(const QString& path) {
    struct stat st {};
    return stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

class CommandLineStopMoments : public ::testing::Test {
protected:
    void SetUp() override {
        for (int d = 0; d < 4; ++d)
            for (int f = 0; f < 100; ++f)
                WriteFile(m_runner.Home() + QStringLiteral("/tree/d%1/f%2.txt").arg(d).arg(f), "x");
        m_output = m_runner.Home() + QStringLiteral("/out.csv");
        // The listing a run that is left alone writes (no date or time in it).
        QElapsedTimer timer;
        timer.start();
        const ProgramResult r = m_runner.Run(Arguments());
        m_runMs = timer.elapsed();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        m_newListing = ReadFile(m_output);
        ASSERT_TRUE(m_newListing.contains("f99.txt"));
    }
    QStringList Arguments() const {
        return {QStringLiteral("-l"),
                m_runner.Home() + QStringLiteral("/tree"),
                m_output,
                QStringLiteral("-c"),
                QStringLiteral("1414=1"),
                QStringLiteral("1420="),
                QStringLiteral("1519=0"),
                QStringLiteral("1514=0")};
    }
    // Starts a run over the old listing and returns once its stop handler is installed (before that, in the
    // dynamic loader, nothing can catch a signal). On a loaded machine a short run can end before its handler
    // is seen: it is started again, as that tells nothing of the moment under test.
    void StartOverOldListing(QProcess& process) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            WriteFile(m_output, kOldListing);
            m_oldInode = Inode(m_output);
            m_runner.Start(process, Arguments());
            ASSERT_TRUE(process.waitForStarted());
            bool ended = false;
            while (!ended && !CatchesSignal(process.processId(), SIGINT))
                ended = process.waitForFinished(0);
            if (!ended)
                return;
        }
        FAIL() << "every run ended before its stop handler could be seen";
    }
    // The run ended stopped with the old listing, or done with the new one; never by the signal.
    void ExpectStoppedOrDone(QProcess& process) {
        // (A process whose end was already seen is not waited for again.)
        ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(60000));
        const QByteArray err = process.readAllStandardError();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit)
            << "killed by the signal: " << err.toStdString();
        const QByteArray listing = ReadFile(m_output);
        if (process.exitCode() == 1)
            EXPECT_EQ(listing, kOldListing) << err.toStdString();
        else if (process.exitCode() == 0)
            EXPECT_EQ(listing, m_newListing) << err.toStdString();
        else
            ADD_FAILURE() << "status " << process.exitCode() << ": " << err.toStdString();
        EXPECT_EQ(QDir(m_runner.Home())
                      .entryList({QStringLiteral(".out.csv-*")}, QDir::Files | QDir::Hidden)
                      .join(u' ')
                      .toStdString(),
                  "");
    }

    static constexpr char kOldListing[] = "old listing\r\n";
    ProgramRunner m_runner;
    QString m_output;
    QByteArray m_newListing;
    qint64 m_runMs = 0;
    ino_t m_oldInode = 0;
};

// SIGINT at moments spread over a whole run, from the first moment it can be caught to its end.
TEST_F(CommandLineStopMoments, ASignalAtAnyMomentStopsOrLeavesTheRunDone) {
    constexpr int kMoments = 12;
    for (int i = 0; i < kMoments; ++i) {
        SCOPED_TRACE(i);
        QProcess process;
        ASSERT_NO_FATAL_FAILURE(StartOverOldListing(process));
        QThread::usleep(static_cast<unsigned long>(m_runMs * 1000 * i / kMoments));
        SignalProgram(process, SIGINT);
        ExpectStoppedOrDone(process);
    }
}

// Signals without end from the moment the new listing replaced the old one: the run is done.
TEST_F(CommandLineStopMoments, SignalsAfterTheListingIsInPlaceLeaveTheRunDone) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        QProcess process;
        ASSERT_NO_FATAL_FAILURE(StartOverOldListing(process));
        // The run may end between a look at the output and the look at the process: it is then done only
        // with the new listing in place.
        while (process.state() != QProcess::NotRunning && Inode(m_output) == m_oldInode)
            process.waitForFinished(0);
        ASSERT_NE(Inode(m_output), m_oldInode) << process.readAllStandardError().toStdString();
        while (process.state() != QProcess::NotRunning && !process.waitForFinished(0))
            SignalProgram(process, signalNumber);
        ExpectStoppedOrDone(process);
        EXPECT_EQ(process.exitCode(), 0);
    }
}

} // namespace
