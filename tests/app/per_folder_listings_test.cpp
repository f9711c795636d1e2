// Listings in each folder of a command-line run: written as before when the run is left alone, and at any
// moment of a stopped run each one is the earlier listing or the complete new one, with nothing beside it.
#include "platform/ListingMark.h"
#include "tests/app/app_e2e_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <map>
#include <sys/xattr.h>

namespace {

const QString kListing = QStringLiteral("_thisdir.txt");

// Text, auto column widths, a listing in each folder; nothing in it that changes from run to run (no
// dates, no program line) and the folder rows show their own names only.
QStringList Arguments(const QString& tree, const QString& output) {
    QStringList args = {QStringLiteral("-l"), tree, output};
    for (const char* option : {"1411=1", "1426=1", "1520=1", "1215=0", "1238=4", "1519=0"})
        args << QStringLiteral("-c") << QString::fromLatin1(option);
    return args;
}

// The listing files of every folder below root, by path.
std::map<QString, QByteArray> Listings(const QString& root) {
    std::map<QString, QByteArray> listings;
    QDirIterator it(root, {kListing}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        listings[path] = ReadFile(path);
    }
    return listings;
}

// Hidden files that a listing in a folder was written to.
QStringList HiddenLeftovers(const QString& root) {
    QStringList found;
    QDirIterator it(root, {QStringLiteral("._thisdir.txt-*")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// True once the process catches the signal (its handler is installed), read from /proc.
bool Catches(qint64 pid, int signalNumber) {
    for (const QByteArray& line : ReadFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

} // namespace

// The listings of a run left alone are those the program wrote before they were staged (reviewed file):
// the widths measured over the whole run reach each folder's listing.
TEST(PerFolderListings, ARunLeftAloneWritesTheReviewedListings) {
    ProgramRunner runner;
    const QString tree = runner.Home() + QStringLiteral("/tree");
    const std::vector<std::pair<QString, std::vector<std::pair<QString, int>>>> folders = {
        {QString(), {{QStringLiteral("top.txt"), 5}}},
        {QStringLiteral("short"), {{QStringLiteral("x.dat"), 0}, {QStringLiteral("y.dat"), 12345}}},
        {QStringLiteral("a much longer folder name"),
         {{QStringLiteral("one.txt"), 1}, {QStringLiteral("a file with a long name.data"), 987654}}},
        {QStringLiteral("a much longer folder name/deeper"), {{QStringLiteral("z"), 42}}},
        {QStringLiteral("Übersicht"), {{QStringLiteral("日本語.txt"), 300}, {QStringLiteral("ä.csv"), 7}}},
        {QStringLiteral("empty"), {}},
    };
    for (const auto& [folder, files] : folders) {
        QDir().mkpath(tree + u'/' + folder);
        for (const auto& [name, size] : files)
            WriteFile(tree + u'/' + folder + u'/' + name, QByteArray(size, 'x'));
    }
    const ProgramResult r = runner.Run(Arguments(tree, runner.Home() + QStringLiteral("/main.txt")));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QByteArray all;
    for (const auto& folder : folders) {
        all += "== " + folder.first.toUtf8() + " ==\n";
        all += ReadFile(tree + u'/' + folder.first + u'/' + kListing);
    }
    EXPECT_EQ(all, ReadFile(QStringLiteral(AM_TEST_DATA "/app/per_folder_listings.txt")));
    EXPECT_EQ(HiddenLeftovers(tree), QStringList());
}

class PerFolderStopMoments : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree = m_runner.Home() + QStringLiteral("/tree");
        m_output = m_runner.Home() + QStringLiteral("/main.txt");
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 15; ++b)
                for (int f = 0; f < 8; ++f)
                    WriteFile(m_tree + QStringLiteral("/a%1/b%2/file%3.dat").arg(a).arg(b).arg(f),
                              QByteArray(f * 10 + b, 'x'));
        // The listings of an earlier run, then the listings a run left alone writes over them.
        ASSERT_EQ(m_runner.Run(Arguments(m_tree, m_output)).exitCode, 0);
        ResetToOldListings();
        QElapsedTimer timer;
        timer.start();
        const ProgramResult r = m_runner.Run(Arguments(m_tree, m_output));
        m_runMs = timer.elapsed();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        m_newListings = Listings(m_tree);
        ASSERT_EQ(m_newListings.size(), 20u * 15u + 20u + 1u);
        for (const auto& [path, bytes] : m_newListings)
            ASSERT_TRUE(bytes.contains("# Ambrelon listing")) << path.toStdString();
    }

    // Every folder's listing as an earlier run left it: other bytes of the same length, with its mark.
    void ResetToOldListings() {
        for (const auto& [path, bytes] : Listings(m_tree)) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)); // in place: the mark stays
            file.write(kOldListing);
            file.close();
            char value[8];
            ASSERT_GE(getxattr(path.toUtf8().constData(), ListingMarkAttribute(), value, sizeof value), 0);
        }
    }

    static constexpr char kOldListing[] = "old listing\r\n";
    ProgramRunner m_runner;
    QString m_tree;
    QString m_output;
    std::map<QString, QByteArray> m_newListings;
    qint64 m_runMs = 0;
};

// SIGINT at moments spread over a whole run (scan, measuring pass, writing pass): the run ends stopped or
// done, every folder's listing is the earlier one or the complete new one, and none is left half-way.
TEST_F(PerFolderStopMoments, ASignalAtAnyMomentLeavesEachListingOldOrNew) {
    constexpr int kMoments = 14;
    for (int i = 0; i < kMoments; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(ResetToOldListings());
        QProcess process;
        m_runner.Start(process, Arguments(m_tree, m_output));
        ASSERT_TRUE(process.waitForStarted());
        while (process.state() != QProcess::NotRunning && !Catches(process.processId(), SIGINT))
            process.waitForFinished(0);
        QThread::usleep(static_cast<unsigned long>(m_runMs * 1000 * i / kMoments));
        SignalProgram(process, SIGINT);
        ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(60000));
        const QByteArray err = process.readAllStandardError();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
        ASSERT_TRUE(process.exitCode() == 0 || process.exitCode() == 1) << err.toStdString();
        const std::map<QString, QByteArray> listings = Listings(m_tree);
        ASSERT_EQ(listings.size(), m_newListings.size());
        int old = 0;
        QStringList broken; // neither the earlier listing nor the new one
        for (const auto& [path, bytes] : listings) {
            if (bytes == kOldListing)
                ++old;
            else if (bytes != m_newListings.at(path))
                broken << path;
        }
        EXPECT_EQ(broken.size(), 0) << broken.value(0).toStdString() << ": " << err.toStdString();
        if (process.exitCode() == 0) {
            EXPECT_EQ(old, 0);
        }
        EXPECT_EQ(HiddenLeftovers(m_tree), QStringList());
    }
}
