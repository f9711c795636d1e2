// Another user acting at the very moment the program puts its listing at OUTPUT's name: the built program
// runs under strace, which holds every call that gives a file a name (link, rename) for two seconds; the
// test waits until the program sits in one, acts as the other user, and lets it go on. Only what the run
// opened may be replaced; anything else put at the name stays as it is, and the run fails.
#include "tests/app/app_e2e_helpers.h"

#include "tests/support/held_calls.h"
#include "tests/support/protected_symlinks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 12345; // a second user who needs no account
constexpr gid_t kShared = 4242;    // a group of both

const QString kNamingCalls = QStringLiteral("link,linkat,rename,renameat,renameat2");
const std::set<long> kNamingNumbers = {SYS_link, SYS_linkat, SYS_rename, SYS_renameat, SYS_renameat2};

std::string ReadText(const std::string& path) {
    return ReadFile(QString::fromStdString(path)).toStdString();
}

void Write(const std::string& path, const std::string& text, mode_t mode, uid_t owner, gid_t group) {
    WriteFile(QString::fromStdString(path), QByteArray::fromStdString(text));
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

void Folder(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

struct Owned {
    uid_t uid = 0;
    bool link = false;
    bool operator==(const Owned&) const = default;
};
std::optional<Owned> Look(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Owned{st.st_uid, S_ISLNK(st.st_mode)};
}

struct RaceCase {
    const char* what;
    uid_t runner; // who runs the program
    std::optional<gid_t> runnerGroup;
    // Makes the fixture in C and returns OUTPUT.
    std::function<std::string(const std::string& c)> make;
    uid_t actor; // who acts while the program is held
    std::optional<gid_t> actorGroup;
    const char* act; // a shell command run in C
    // At the end: what OUTPUT is, what it holds, and what else must be as it was.
    std::function<void(const std::string& c, const ProgramResult& r)> check;
};

class OutputSwapRace : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as other users";
        m_setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        m_strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (m_setpriv.isEmpty() || m_strace.isEmpty())
            GTEST_SKIP() << "setpriv and strace are needed";
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/am-race-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_base = pattern;
        ASSERT_EQ(chmod(m_base.c_str(), 0755), 0);
        WriteFile(QString::fromStdString(m_base + "/tree/listed-file.txt"), "a");
    }
    void TearDown() override {
        if (!m_base.empty())
            std::filesystem::remove_all(m_base);
    }

    ProgramResult Run(const RaceCase& c) {
        const std::string folder = m_base + "/case";
        std::filesystem::remove_all(folder);
        Folder(folder, 0755, 0, 0);
        const std::string output = c.make(folder);
        // The program's home belongs to the user it runs as.
        ProgramRunner runner;
        EXPECT_EQ(
            QProcess::execute(QStringLiteral("chown"),
                              {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(c.runner), runner.Home()}),
            0);
        QProcess program;
        program.setProcessEnvironment(runner.Environment());
        program.setWorkingDirectory(QString::fromStdString(folder));
        const QString hold = QStringLiteral("inject=%1:delay_enter=2000000").arg(kNamingCalls);
        program.start(m_setpriv,
                      SetprivAsUser(c.runner, c.runner, c.runnerGroup) +
                          QStringList{m_strace, QStringLiteral("-f"), QStringLiteral("-qq"),
                                      QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                                      hold, runner.Program(), QStringLiteral("-c"), QStringLiteral("1411=1"),
                                      QStringLiteral("-l"), QString::fromStdString(m_base + "/tree"),
                                      QString::fromStdString(output)});
        program.closeWriteChannel();
        EXPECT_TRUE(program.waitForStarted());
        const bool held = WaitForHeldCall(static_cast<pid_t>(program.processId()), kNamingNumbers, 60000);
        EXPECT_TRUE(held) << "the program never came to name its listing";
        if (held && *c.act) {
            QProcess actor;
            actor.setWorkingDirectory(QString::fromStdString(folder));
            actor.start(m_setpriv, SetprivAsUser(c.actor, c.actor, c.actorGroup) +
                                       QStringList{QStringLiteral("bash"), QStringLiteral("-ec"),
                                                   QString::fromLatin1(c.act)});
            EXPECT_TRUE(actor.waitForFinished(10000));
            EXPECT_EQ(actor.exitCode(), 0) << actor.readAllStandardError().toStdString();
        }
        ProgramResult r;
        if (!program.waitForFinished(120000))
            program.kill();
        r.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        r.out = program.readAllStandardOutput();
        r.err = program.readAllStandardError();
        return r;
    }

    QString m_setpriv;
    QString m_strace;
    std::string m_base;
};

} // namespace

TEST_F(OutputSwapRace, OnlyWhatTheRunOpenedIsReplaced) {
    const RaceCase cases[] = {
        {"nobody acts: the listing is put in place", kNobody, std::nullopt,
         [](const std::string& c) {
             Folder(c + "/mine", 0755, kNobody, kNobody);
             Write(c + "/mine/out.txt", "old", 0640, kNobody, kNobody);
             return c + "/mine/out.txt";
         },
         0, std::nullopt, "",
         [](const std::string& c, const ProgramResult& r) {
             EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
             EXPECT_NE(ReadText(c + "/mine/out.txt").find("listed-file.txt"), std::string::npos);
             struct stat st {};
             ASSERT_EQ(stat((c + "/mine/out.txt").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             EXPECT_EQ(QDir(QString::fromStdString(c + "/mine"))
                           .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                           .size(),
                       1);
         }},
        {"in a shared setgid folder another user moves OUTPUT aside and puts their file there", kNobody,
         kShared,
         [](const std::string& c) {
             Folder(c + "/shared", 02775, 0, kShared);
             Write(c + "/shared/out.txt", "old", 0664, kNobody, kShared);
             return c + "/shared/out.txt";
         },
         kStranger, kShared, "mv shared/out.txt shared/out.old; echo theirs > shared/out.txt",
         [](const std::string& c, const ProgramResult& r) {
             EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
             EXPECT_EQ(Look(c + "/shared/out.txt"), (Owned{kStranger, false}));
             EXPECT_EQ(ReadText(c + "/shared/out.txt"), "theirs\n");
             EXPECT_EQ(ReadText(c + "/shared/out.old"), "old");
             // The listing is kept beside them, where the message says.
             const QStringList kept =
                 QDir(QString::fromStdString(c + "/shared"))
                     .entryList(QStringList{QStringLiteral("out-kept-*.txt")}, QDir::Files);
             ASSERT_EQ(kept.size(), 1) << r.err.toStdString();
             EXPECT_TRUE(r.err.contains(kept[0].toUtf8())) << r.err.toStdString();
             EXPECT_NE(ReadText(c + "/shared/" + kept[0].toStdString()).find("listed-file.txt"),
                       std::string::npos);
         }},
        {"root puts its own file at OUTPUT in the user's folder", kNobody, std::nullopt,
         [](const std::string& c) {
             Folder(c + "/mine", 0755, kNobody, kNobody);
             Write(c + "/mine/out.txt", "old", 0644, kNobody, kNobody);
             return c + "/mine/out.txt";
         },
         0, std::nullopt, "mv mine/out.txt mine/out.old; echo root > mine/out.txt",
         [](const std::string& c, const ProgramResult& r) {
             EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
             EXPECT_EQ(Look(c + "/mine/out.txt"), (Owned{0, false}));
             EXPECT_EQ(ReadText(c + "/mine/out.txt"), "root\n");
         }},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r = Run(c);
        c.check(m_base + "/case", r);
    }
}

// A link another user plants at the free name in a sticky folder is neither followed nor replaced, with the
// kernel's protection on as on a stock machine.
TEST_F(OutputSwapRace, ALinkPlantedAtTheFreeNameIsLeftAlone) {
    CProtectedSymlinks setting;
    if (const std::string reason = setting.TurnOn(); !reason.empty())
        GTEST_SKIP() << reason;
    const RaceCase race = {
        "root lists into a sticky folder; another user plants a link at the free name",
        0,
        std::nullopt,
        [](const std::string& c) {
            Folder(c + "/sticky", 01777, 0, 0);
            Folder(c + "/victim", 0700, kStranger, kStranger);
            return c + "/sticky/out.txt";
        },
        kNobody,
        std::nullopt,
        "ln -s ../victim/planted.txt sticky/out.txt",
        [](const std::string& c, const ProgramResult& r) {
            EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
            EXPECT_EQ(Look(c + "/sticky/out.txt"), (Owned{kNobody, true}));
            EXPECT_FALSE(Look(c + "/victim/planted.txt")) << "written through the planted link";
            // The listing is kept beside the link, where the message says.
            const QStringList names =
                QDir(QString::fromStdString(c + "/sticky"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            ASSERT_EQ(names.size(), 2) << names.join(u' ').toStdString();
            const QString kept = names[0] == QStringLiteral("out.txt") ? names[1] : names[0];
            EXPECT_TRUE(kept.startsWith(QStringLiteral("out-kept-"))) << kept.toStdString();
            EXPECT_TRUE(r.err.contains(kept.toUtf8())) << r.err.toStdString();
        }};
    race.check(m_base + "/case", Run(race));
}
