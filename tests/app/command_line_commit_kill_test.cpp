// A run killed at each step of putting its listing in place: strace sends SIGKILL on entering the K-th call
// of each kind that names, removes or syncs a file, for every K that a whole run makes. OUTPUT is then the
// old file or the complete listing, never missing where it was and never partial; the next run puts the
// listing there and leaves nothing of the killed run in OUTPUT's folder, also where the old file was another
// user's (root's listing then takes that owner, and so do the hidden files a kill leaves). On the test's own
// folder, a tmpfs and a FUSE mount (bindfs: no O_TMPFILE, renameat2's flags answered with EINVAL).
#include "tests/app/traced_program_helpers.h"

#include "tests/support/fuse_mount.h"
#include "tests/support/test_mount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kSteps =
    QStringLiteral("link,linkat,rename,renameat,renameat2,unlink,unlinkat,fsync,fdatasync");
const QByteArray kOld = "the old file\n";
constexpr uid_t kNobody = 65534;

// What stands at OUTPUT before each run: nothing, or the old file of the given owner.
struct Start {
    const char* what;
    bool existing;
    uid_t owner;
};

QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Empties folder and, where there is one, puts the old file at OUTPUT.
void Reset(const QString& folder, const Start& start) {
    for (const QString& name : Names(folder))
        ASSERT_TRUE(QFile::remove(folder + u'/' + name)) << name.toStdString();
    if (!start.existing)
        return;
    const QString out = folder + QStringLiteral("/out.txt");
    WriteFile(out, kOld);
    ASSERT_EQ(chown(QFile::encodeName(out).constData(), start.owner, start.owner), 0) << strerror(errno);
}

uid_t OwnerOf(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// How many calls of each of kSteps one thread of a whole run makes at most (strace counts its injections
// per thread).
std::map<QString, int> StepsOfARun(const QStringList& args, const QString& folder, const QString& log) {
    CTracedProgram program(
        {geteuid(), std::nullopt},
        {QStringLiteral("-o"), log, QStringLiteral("-e"), QStringLiteral("trace=") + kSteps}, args, folder);
    const ProgramResult r = program.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::map<QString, std::map<QString, int>> perThread;
    const QRegularExpression call(QStringLiteral(R"(^(\d+) +(\w+)\()"));
    for (const QString& line : QString::fromUtf8(ReadFile(log)).split(u'\n'))
        if (const QRegularExpressionMatch m = call.match(line); m.hasMatch())
            ++perThread[m.captured(1)][m.captured(2)];
    QFile::remove(log);
    std::map<QString, int> most;
    for (const auto& [thread, calls] : perThread)
        for (const auto& [name, count] : calls)
            most[name] = std::max(most[name], count);
    return most;
}

// Kills runs into folder/out.txt at every step, for a new OUTPUT, an old file there and (as root) another
// user's old file there, and runs again.
void KillAtEveryStep(const QString& folder) {
    ASSERT_TRUE(QDir().mkpath(folder));
    const CTempFolder base;
    const QString tree = base.filePath(QStringLiteral("tree"));
    for (int i = 0; i < 3; ++i)
        WriteFile(tree + QStringLiteral("/listed-%1.txt").arg(i), QByteArray(i, 'x'));
    const QString reference = base.filePath(QStringLiteral("reference.txt"));
    ASSERT_EQ(ProgramRunner().Run(SteadyTextListing(tree, reference)).exitCode, 0);
    const QByteArray listing = ReadFile(reference);
    ASSERT_TRUE(listing.contains("listed-2.txt"));
    const QString out = folder + QStringLiteral("/out.txt");
    const QStringList args = SteadyTextListing(tree, out);
    std::vector<Start> starts = {{"OUTPUT is new", false, geteuid()}, {"OUTPUT was there", true, geteuid()}};
    if (geteuid() == 0)
        starts.push_back({"OUTPUT was another user's file", true, kNobody});
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        const bool existing = start.existing;
        ASSERT_NO_FATAL_FAILURE(Reset(folder, start));
        const std::map<QString, int> steps =
            StepsOfARun(args, folder, base.filePath(QStringLiteral("steps.log")));
        ASSERT_FALSE(steps.empty()) << "no step seen";
        for (const auto& [step, count] : steps)
            for (int k = 1; k <= count; ++k) {
                SCOPED_TRACE(QStringLiteral("killed at %1 number %2").arg(step).arg(k).toStdString());
                ASSERT_NO_FATAL_FAILURE(Reset(folder, start));
                // A fresh home each time: the start-up cleanup of earlier runs' temporary folders makes no
                // calls of its own.
                CTracedProgram killed({geteuid(), std::nullopt},
                                      {QStringLiteral("-e"),
                                       QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(step).arg(k)},
                                      args, folder);
                const ProgramResult r = killed.Finish();
                // A thread that made fewer such calls was not killed at this one: the run ends whole.
                if (!r.crashed) {
                    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
                }
                const bool there = QFile::exists(out);
                const QByteArray now = ReadFile(out);
                const bool oldOrListing =
                    existing ? there && (now == kOld || now == listing) : !there || now == listing;
                EXPECT_TRUE(oldOrListing) << (there ? "OUTPUT holds " + now.left(200).toStdString()
                                                    : std::string("OUTPUT is missing"));
                const ProgramResult next = ProgramRunner().Run(args);
                EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
                EXPECT_EQ(ReadFile(out), listing);
                EXPECT_EQ(OwnerOf(out), start.owner);
                EXPECT_EQ(Names(folder).join(u' ').toStdString(), "out.txt");
            }
    }
}

} // namespace

TEST(CommandLineCommitKills, OnTheTestsOwnFolder) {
    if (const QString why = WhyNoStrace(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const CTempFolder place;
    KillAtEveryStep(place.filePath(QStringLiteral("out")));
}

TEST(CommandLineCommitKills, OnATmpfs) {
    if (const QString why = WhyNoStrace(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    const CTempFolder place;
    const CTestMount tmpfs(place.filePath(QStringLiteral("tmpfs")), "tmpfs", "size=4m");
    if (!tmpfs.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    KillAtEveryStep(QString::fromLocal8Bit(tmpfs.path) + QStringLiteral("/out"));
}

TEST(CommandLineCommitKills, OnFuse) {
    if (const QString why = WhyNoStrace(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const CTempFolder place;
    const CFuseMount fuse(place.filePath(QStringLiteral("source")), place.filePath(QStringLiteral("fuse")));
    if (!fuse.mounted)
        GTEST_SKIP() << fuse.why.toStdString();
    KillAtEveryStep(fuse.path + QStringLiteral("/out"));
}
