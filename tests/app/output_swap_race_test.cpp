// Another user acting at the very moment the program puts its listing at OUTPUT's name: the built program
// runs under strace, which holds the calls that give a file a name (link, rename) for a few seconds; the
// test waits until the program sits in one, acts as the other user, and checks that the program still sat
// in it, so that the act landed while it was held. Only what the run opened may be replaced, and the run
// ends done only where OUTPUT holds its listing; anything else put at a name stays as it is, or goes, and
// the run fails with its listing kept. On the test's own folder and on a FUSE mount (bindfs: no
// O_TMPFILE, renameat2's flags answered with EINVAL).
#include "tests/app/traced_program_helpers.h"

#include "tests/support/fuse_mount.h"
#include "tests/support/protected_symlinks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 12345; // a second user who needs no account
constexpr gid_t kShared = 4242;    // a group of both
constexpr int kHoldMs = 4000;

// The calls strace holds, by name for strace and by number for the wait: each, or the first of each kind.
struct Holds {
    QString calls;
    std::set<long> numbers;
    int when = 0;
};
const Holds kFirstNaming = {QStringLiteral("link,linkat,rename,renameat,renameat2"),
                            {SYS_link, SYS_linkat, SYS_rename, SYS_renameat, SYS_renameat2},
                            1};
const Holds kRenaming = {QStringLiteral("rename,renameat,renameat2"),
                         {SYS_rename, SYS_renameat, SYS_renameat2}};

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

QStringList Names(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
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

// Whether the folder holds a hidden name the program gives a listing of name while it stages it.
bool HasHiddenName(const std::string& folder, const std::string& name) {
    const QString head = QStringLiteral(".%1-").arg(QString::fromStdString(name));
    for (const QString& entry : Names(folder))
        if (entry.startsWith(head))
            return true;
    return false;
}

// The complete listing was kept beside OUTPUT (out.txt) under a name that the message gives.
void ExpectListingKept(const std::string& folder, const ProgramResult& r, const std::string& listing) {
    const QStringList kept = Names(folder).filter(QStringLiteral("out-kept-"));
    ASSERT_EQ(kept.size(), 1) << Names(folder).join(u' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(kept[0].endsWith(QStringLiteral(".txt"))) << kept[0].toStdString();
    EXPECT_TRUE(r.err.contains(kept[0].toUtf8())) << r.err.toStdString();
    EXPECT_EQ(ReadText(folder + "/" + kept[0].toStdString()), listing);
}

// The user's files in folder have one name each: the run made no name on them.
void ExpectOneNameEach(const std::string& folder, uid_t user) {
    for (const QString& name : Names(folder)) {
        struct stat st {};
        ASSERT_EQ(lstat((folder + "/" + name.toStdString()).c_str(), &st), 0);
        if (st.st_uid != user)
            continue;
        EXPECT_EQ(st.st_nlink, 1u) << name.toStdString() << " in " << Names(folder).join(u' ').toStdString();
    }
}

struct RaceCase {
    const char* what;
    CUser runner; // who runs the program
    // Makes the fixture in C and returns OUTPUT.
    std::function<std::string(const std::string& c)> make;
    CUser actor;     // who acts while the program is held
    const char* act; // a shell command run in C at the first held call
    // At the end: what OUTPUT is, what it holds, and what else must be as it was. c as the program saw it,
    // backing as the file system below a FUSE mount has it (c elsewhere), the complete listing.
    std::function<void(const std::string& c, const std::string& backing, const ProgramResult& r,
                       const std::string& listing)>
        check;
    Holds holds = kFirstNaming;
    // The act waits for the first held call at which this holds of C (none: the first held call).
    std::function<bool(const std::string& c)> ready = {};
};

class OutputSwapRace : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = WhyNoOtherUsers(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/am-race-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_base = pattern;
        ASSERT_EQ(chmod(m_base.c_str(), 0755), 0);
        WriteFile(Tree() + QStringLiteral("/listed-file.txt"), "a");
        const QString reference = QString::fromStdString(m_base + "/reference.txt");
        const ProgramResult r = ProgramRunner().Run(SteadyTextListing(Tree(), reference));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        m_listing = ReadText(reference.toStdString());
        ASSERT_NE(m_listing.find("listed-file.txt"), std::string::npos);
    }
    void TearDown() override {
        m_fuse.reset();
        if (!m_base.empty())
            std::filesystem::remove_all(m_base);
    }

    QString Tree() const { return QString::fromStdString(m_base + "/tree"); }

    // A FUSE mount in the test's folder; false with the reason where it cannot be mounted.
    bool MountFuse(std::string* why) {
        m_fuse = std::make_unique<CFuseMount>(QString::fromStdString(m_base + "/source"),
                                              QString::fromStdString(m_base + "/fuse"));
        *why = m_fuse->why.toStdString();
        return m_fuse->mounted && chmod((m_base + "/source").c_str(), 0755) == 0;
    }

    ProgramResult Run(const RaceCase& c, const std::string& folder) {
        std::filesystem::remove_all(folder);
        Folder(folder, 0755, 0, 0);
        const std::string output = c.make(folder);
        CTracedProgram program(c.runner, HoldOptions(c.holds.calls, kHoldMs, c.holds.when),
                               SteadyTextListing(Tree(), QString::fromStdString(output)),
                               QString::fromStdString(folder));
        EXPECT_TRUE(program.Started());
        std::optional<CHeldCall> held = program.WaitForHeld(c.holds.numbers);
        while (held && c.ready && !c.ready(folder))
            held = program.WaitForHeld(c.holds.numbers, 60000, held);
        EXPECT_TRUE(held) << "the program never came to the held call";
        if (held && *c.act) {
            QByteArray err;
            EXPECT_EQ(RunShellAs(c.actor, QString::fromStdString(folder), QString::fromLatin1(c.act), &err),
                      0)
                << err.toStdString();
            EXPECT_TRUE(StillHeld(*held)) << "the act came after the held call had been let go";
        }
        return program.Finish();
    }

    // Runs each case in its own folder below root (backing: root as the file system below has it).
    void RunCases(const std::vector<RaceCase>& cases, const std::string& root, const std::string& backing) {
        for (const RaceCase& c : cases) {
            SCOPED_TRACE(c.what);
            const ProgramResult r = Run(c, root + "/case");
            EXPECT_FALSE(r.crashed);
            c.check(root + "/case", backing + "/case", r, m_listing);
        }
    }

    // Runs the cases on a FUSE mount; a skip where it cannot be mounted.
    void RunCasesOnFuse(const std::vector<RaceCase>& cases) {
        std::string why;
        if (!MountFuse(&why))
            GTEST_SKIP() << why;
        RunCases(cases, m_base + "/fuse", m_base + "/source");
    }

    std::string m_base;
    std::string m_listing;
    std::unique_ptr<CFuseMount> m_fuse;
};

// What stands at OUTPUT when the program puts its listing there: the file it opened, or another file put
// there since by a user who may.
std::vector<RaceCase> ReplacedCases() {
    return {
        {"nobody acts: the listing is put in place",
         {kNobody, std::nullopt},
         [](const std::string& c) {
             Folder(c + "/mine", 0755, kNobody, kNobody);
             Write(c + "/mine/out.txt", "old", 0640, kNobody, kNobody);
             return c + "/mine/out.txt";
         },
         {0, std::nullopt},
         "",
         [](const std::string& c, const std::string&, const ProgramResult& r, const std::string& listing) {
             EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
             EXPECT_EQ(ReadText(c + "/mine/out.txt"), listing);
             struct stat st {};
             ASSERT_EQ(stat((c + "/mine/out.txt").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             EXPECT_EQ(Names(c + "/mine"), QStringList{QStringLiteral("out.txt")});
         }},
        {"in a shared setgid folder another user moves OUTPUT aside and puts their file there",
         {kNobody, kShared},
         [](const std::string& c) {
             Folder(c + "/shared", 02775, 0, kShared);
             Write(c + "/shared/out.txt", "old", 0664, kNobody, kShared);
             return c + "/shared/out.txt";
         },
         {kStranger, kShared},
         "mv shared/out.txt shared/out.old; echo theirs > shared/out.txt",
         [](const std::string& c, const std::string&, const ProgramResult& r, const std::string& listing) {
             EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
             EXPECT_EQ(Look(c + "/shared/out.txt"), (Owned{kStranger, false}));
             EXPECT_EQ(ReadText(c + "/shared/out.txt"), "theirs\n");
             EXPECT_EQ(ReadText(c + "/shared/out.old"), "old");
             ExpectListingKept(c + "/shared", r, listing);
             EXPECT_EQ(Names(c + "/shared").size(), 3) << Names(c + "/shared").join(u' ').toStdString();
         }},
        {"root puts its own file at OUTPUT in the user's folder",
         {kNobody, std::nullopt},
         [](const std::string& c) {
             Folder(c + "/mine", 0755, kNobody, kNobody);
             Write(c + "/mine/out.txt", "old", 0644, kNobody, kNobody);
             return c + "/mine/out.txt";
         },
         {0, std::nullopt},
         "mv mine/out.txt mine/out.old; echo root > mine/out.txt",
         [](const std::string& c, const std::string&, const ProgramResult& r, const std::string&) {
             EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
             EXPECT_EQ(Look(c + "/mine/out.txt"), (Owned{0, false}));
             EXPECT_EQ(ReadText(c + "/mine/out.txt"), "root\n");
         }},
    };
}

// In a shared setgid folder, while the program sits in the rename that puts its listing at OUTPUT's name
// (the exchange with the old file, or the rename of a new listing), another user renames a file of theirs
// onto the listing's hidden name. OUTPUT then does not name the listing: the run fails and keeps it, and
// leaves no name of its own on the other user's file.
RaceCase RenamedOntoTheHiddenName(bool existing) {
    return {existing ? "OUTPUT was there" : "OUTPUT is new",
            {kNobody, kShared},
            [existing](const std::string& c) {
                Folder(c + "/shared", 02775, 0, kShared);
                if (existing)
                    Write(c + "/shared/out.txt", "old", 0664, kNobody, kShared);
                Write(c + "/shared/theirs.txt", "theirs\n", 0644, kStranger, kShared);
                return c + "/shared/out.txt";
            },
            {kStranger, kShared},
            "cd shared; set -- .out.txt-*; mv -f theirs.txt \"$1\"",
            [existing](const std::string& c, const std::string& backing, const ProgramResult& r,
                       const std::string& listing) {
                EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
                ExpectListingKept(c + "/shared", r, listing);
                // OUTPUT holds no part of the listing: the old file, or the other user's.
                const std::string now = ReadText(c + "/shared/out.txt");
                EXPECT_TRUE(!existing || now == "old" || now == "theirs\n") << now;
                ExpectOneNameEach(backing + "/shared", kStranger);
            },
            kRenaming,
            [](const std::string& c) { return HasHiddenName(c + "/shared", "out.txt"); }};
}

} // namespace

TEST_F(OutputSwapRace, OnlyWhatTheRunOpenedIsReplaced) {
    RunCases(ReplacedCases(), m_base, m_base);
}

TEST_F(OutputSwapRace, OnlyWhatTheRunOpenedIsReplacedOnFuse) {
    RunCasesOnFuse(ReplacedCases());
}

TEST_F(OutputSwapRace, AFileRenamedOntoTheHiddenNameIsNotTakenForTheListing) {
    RunCases({RenamedOntoTheHiddenName(true)}, m_base, m_base);
}

TEST_F(OutputSwapRace, AFileRenamedOntoTheHiddenNameIsNotTakenForTheListingOnFuse) {
    RunCasesOnFuse({RenamedOntoTheHiddenName(true), RenamedOntoTheHiddenName(false)});
}

// In a sticky folder of another user, the user's OUTPUT is replaced by that user (who owns the folder, and
// so may) while the program sits in the exchange: the exchange is refused (EPERM, the sticky rule), which
// is no sign of a file system without renameat2's flags. The run fails, keeps its listing, and makes no
// name on the other user's file, writable or not.
TEST_F(OutputSwapRace, AnExchangeTheStickyRuleRefusesIsARefusal) {
    std::vector<RaceCase> cases;
    for (const mode_t mode : {0644, 0666})
        cases.push_back(
            {mode == 0644 ? "their file is read-only for the user" : "their file is writable for the user",
             {kNobody, std::nullopt},
             [mode](const std::string& c) {
                 Folder(c + "/sticky", 01777, kStranger, kStranger);
                 Write(c + "/sticky/out.txt", "old", 0644, kNobody, kNobody);
                 Write(c + "/sticky/theirs.txt", "theirs\n", mode, kStranger, kStranger);
                 return c + "/sticky/out.txt";
             },
             {kStranger, std::nullopt},
             "mv -f sticky/theirs.txt sticky/out.txt",
             [](const std::string& c, const std::string&, const ProgramResult& r,
                const std::string& listing) {
                 EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
                 EXPECT_EQ(Look(c + "/sticky/out.txt"), (Owned{kStranger, false}));
                 EXPECT_EQ(ReadText(c + "/sticky/out.txt"), "theirs\n");
                 ExpectOneNameEach(c + "/sticky", kStranger);
                 ExpectListingKept(c + "/sticky", r, listing);
                 EXPECT_EQ(Names(c + "/sticky").size(), 2) << Names(c + "/sticky").join(u' ').toStdString();
             },
             kRenaming,
             [](const std::string& c) { return HasHiddenName(c + "/sticky", "out.txt"); }});
    RunCases(cases, m_base, m_base);
}

// A link another user plants at the free name in a sticky folder is neither followed nor replaced, with the
// kernel's protection on as on a stock machine.
TEST_F(OutputSwapRace, ALinkPlantedAtTheFreeNameIsLeftAlone) {
    CProtectedSymlinks setting;
    if (const std::string reason = setting.TurnOn(); !reason.empty())
        GTEST_SKIP() << reason;
    RunCases(
        {{"root lists into a sticky folder; another user plants a link at the free name",
          {0, std::nullopt},
          [](const std::string& c) {
              Folder(c + "/sticky", 01777, 0, 0);
              Folder(c + "/victim", 0700, kStranger, kStranger);
              return c + "/sticky/out.txt";
          },
          {kNobody, std::nullopt},
          "ln -s ../victim/planted.txt sticky/out.txt",
          [](const std::string& c, const std::string&, const ProgramResult& r, const std::string& listing) {
              EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
              EXPECT_EQ(Look(c + "/sticky/out.txt"), (Owned{kNobody, true}));
              EXPECT_FALSE(Look(c + "/victim/planted.txt")) << "written through the planted link";
              ExpectListingKept(c + "/sticky", r, listing);
              EXPECT_EQ(Names(c + "/sticky").size(), 2) << Names(c + "/sticky").join(u' ').toStdString();
          }}},
        m_base, m_base);
}
