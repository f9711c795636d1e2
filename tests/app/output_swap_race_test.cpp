// Another user acting at the very moment the program puts its listing at OUTPUT's name: the built program
// runs under strace, which holds the calls that give a file a name (link, rename) for a few seconds; the
// test waits until the program sits in one, acts as the other user, and checks that the program still sat
// in it, so that the act landed while it was held. Only what the run opened may be replaced, and the run
// ends done only where OUTPUT holds its listing; anything else put at a name stays as it is, or goes, and
// the run fails with its listing kept. On the test's own folder and on a FUSE mount (bindfs: no
// O_TMPFILE, renameat2's flags answered with EINVAL). The name is changed at the run's other steps too:
// between its look at OUTPUT and its open, between the open and the look at the link count, while it
// copies or writes into the file, and before the exchange or while the listing gets its hidden name (with a
// kill between the two exchanges); each run ends done only where OUTPUT is its listing. On the test's own
// folder and on a tmpfs. Where OUTPUT is a link, what is at its end is changed while the run looks at it, or
// while the run waits for the FIFO there: nothing ">" would refuse is opened. OUTPUT's owner narrows it
// between the run's read of its attributes and the exchange (on the test's own folder, a tmpfs and a FUSE
// mount): the listing ends with the narrowed ones. A
// listing given another user's owner, which he opens by its hidden name, never becomes a file of root's.
#include "tests/app/traced_program_helpers.h"

#include "tests/support/fuse_mount.h"
#include "tests/support/protected_symlinks.h"
#include "tests/support/test_mount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 12345; // a second user who needs no account
constexpr gid_t kShared = 4242;    // a group of both
constexpr int kHoldMs = 4000;

// The calls strace holds, by name for strace and by number for the wait: each, or the when-th of each kind;
// only those on the path in C where one is given (strace -P: a file, or a folder and names in it); on entry,
// or on return where atExit.
struct Holds {
    QString calls;
    std::set<long> numbers;
    int when = 0;
    const char* on = nullptr;
    bool atExit = false;
};
const Holds kFirstNaming = {QStringLiteral("link,linkat,rename,renameat,renameat2"),
                            {SYS_link, SYS_linkat, SYS_rename, SYS_renameat, SYS_renameat2},
                            1};
const Holds kRenaming = {QStringLiteral("rename,renameat,renameat2"),
                         {SYS_rename, SYS_renameat, SYS_renameat2}};
const QString kWrites = QStringLiteral("write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile");
const std::set<long> kWriteNumbers = {SYS_write,    SYS_pwrite64,        SYS_writev,  SYS_pwritev,
                                      SYS_pwritev2, SYS_copy_file_range, SYS_sendfile};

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

// The note a test gives the files it puts at OUTPUT, an extended attribute.
constexpr char kNote[] = "user.note";

// The complete listing was kept beside OUTPUT (out.txt) under a name that the message gives, as a new file:
// with no note of the file it was to replace.
void ExpectListingKept(const std::string& folder, const ProgramResult& r, const std::string& listing) {
    const QStringList kept = Names(folder).filter(QStringLiteral("out-kept-"));
    ASSERT_EQ(kept.size(), 1) << Names(folder).join(u' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(kept[0].endsWith(QStringLiteral(".txt"))) << kept[0].toStdString();
    EXPECT_TRUE(r.err.contains(kept[0].toUtf8())) << r.err.toStdString();
    const std::string path = folder + "/" + kept[0].toStdString();
    EXPECT_EQ(ReadText(path), listing);
    char note[64];
    EXPECT_LT(getxattr(path.c_str(), kNote, note, sizeof note), 0)
        << "the kept listing has the old file's note";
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
    std::string what;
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
    // The act waits for the first held call at which this holds of C and the call (none: the first one).
    std::function<bool(const std::string& c, const CHeldCall& held)> ready = {};
    // More of strace's options (a log), given C.
    std::function<QStringList(const std::string& c)> more = {};
    // Where strace kills the run (an inject of SIGKILL: "CALLS:when=K"); none where empty.
    QString killAt = {};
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
        QStringList strace = HoldOptions(c.holds.calls, kHoldMs, c.holds.when, c.holds.atExit);
        if (c.holds.on)
            strace =
                QStringList{QStringLiteral("-P"), QString::fromStdString(folder + "/" + c.holds.on)} + strace;
        if (c.more)
            strace += c.more(folder);
        if (!c.killAt.isEmpty())
            strace << QStringLiteral("-e") << QStringLiteral("inject=%1:signal=SIGKILL").arg(c.killAt);
        CTracedProgram program(c.runner, strace, SteadyTextListing(Tree(), QString::fromStdString(output)),
                               QString::fromStdString(folder));
        EXPECT_TRUE(program.Started());
        std::optional<CHeldCall> held = program.WaitForHeld(c.holds.numbers);
        while (held && c.ready && !c.ready(folder, *held))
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
            if (c.killAt.isEmpty()) {
                EXPECT_FALSE(r.crashed);
            }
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

    // Runs the cases on a tmpfs; a skip where it cannot be mounted.
    void RunCasesOnTmpfs(const std::vector<RaceCase>& cases) {
        const CTestMount tmpfs(QString::fromStdString(m_base + "/tmpfs"), "tmpfs", "size=16m,mode=0755");
        if (!tmpfs.mounted)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
        RunCases(cases, tmpfs.path.toStdString(), tmpfs.path.toStdString());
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
            [](const std::string& c, const CHeldCall&) { return HasHiddenName(c + "/shared", "out.txt"); }};
}

// The held call's argument (1: the first) as /proc/TID/syscall shows it.
unsigned long long HeldArgument(const CHeldCall& held, int index) {
    return held.call.split(' ').value(index).toULongLong(nullptr, 0);
}

// What the descriptor argument index of the held call names, as /proc shows it.
std::string HeldDescriptorAt(const CHeldCall& held, int index) {
    const std::string link = "/proc/" + std::to_string(held.thread) + "/fd/" +
                             std::to_string(static_cast<int>(HeldArgument(held, index)));
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// What the descriptor that the held call was given (its first argument) names, as /proc shows it.
std::string HeldDescriptor(const CHeldCall& held) {
    return HeldDescriptorAt(held, 1);
}

const CUser kOwner = {kNobody, std::nullopt};

// OUTPUT the user's own file, of one name, in the user's folder, with a note; with a second name where
// asked.
std::string OwnFile(const std::string& c, bool secondName = false) {
    Folder(c + "/mine", 0755, kNobody, kNobody);
    Write(c + "/mine/out.txt", "old", 0644, kNobody, kNobody);
    // Where the file system keeps notes (not every FUSE mount does).
    if (setxattr((c + "/mine/out.txt").c_str(), kNote, "old", 3, 0) != 0) {
        EXPECT_EQ(errno, ENOTSUP) << strerror(errno);
    }
    if (secondName) {
        EXPECT_EQ(link((c + "/mine/out.txt").c_str(), (c + "/mine/second.txt").c_str()), 0)
            << strerror(errno);
    }
    return c + "/mine/out.txt";
}

// The moments at which the user's editor saves OUTPUT: while the run brings its listing to disk, or while it
// gives the listing its hidden name before the exchange.
enum class SaveAt { Sync, HiddenName };

// The user's editor saves OUTPUT (a new file renamed onto its name) at the moment given, and the run is
// killed at its exchange-th exchange, where it makes one. The saved file is never swapped out: OUTPUT holds
// it afterwards, no other name does, and a run that was not killed fails with its listing kept.
RaceCase SavedDuringTheRun(SaveAt at, int exchange) {
    const bool sync = at == SaveAt::Sync;
    const char* what = nullptr;
    if (sync)
        what = exchange == 1 ? "OUTPUT is saved anew during the run; a kill at the first exchange"
                             : "OUTPUT is saved anew during the run; a kill at the second exchange";
    else
        what = exchange == 1 ? "OUTPUT is saved anew while the listing gets its hidden name; a kill at the "
                               "first exchange"
                             : "OUTPUT is saved anew while the listing gets its hidden name; a kill at the "
                               "second exchange";
    RaceCase race = {
        what,
        kOwner,
        [](const std::string& c) { return OwnFile(c); },
        kOwner,
        "cd mine; echo saved > saved.tmp; mv -f saved.tmp out.txt",
        [](const std::string& c, const std::string&, const ProgramResult& r, const std::string& listing) {
            EXPECT_EQ(ReadText(c + "/mine/out.txt"), "saved\n") << r.err.toStdString();
            for (const QString& name : Names(c + "/mine")) {
                if (name != QStringLiteral("out.txt")) {
                    EXPECT_NE(ReadText(c + "/mine/" + name.toStdString()), "saved\n") << name.toStdString();
                }
            }
            if (!r.crashed) {
                EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
                ExpectListingKept(c + "/mine", r, listing);
            }
        },
        {QStringLiteral("fsync"), {SYS_fsync}},
        // The listing's own sync, not the folder's.
        [](const std::string& c, const CHeldCall& held) {
            return HeldDescriptor(held).rfind(c + "/mine/", 0) == 0;
        },
        {},
        QStringLiteral("renameat2:when=%1").arg(exchange)};
    if (!sync) {
        race.holds = {QStringLiteral("linkat"), {SYS_linkat}};
        // The link made in OUTPUT's folder (its third argument the folder).
        race.ready = [](const std::string& c, const CHeldCall& held) {
            return HeldDescriptorAt(held, 3) == c + "/mine";
        };
    }
    return race;
}

// Written in place (OUTPUT has a second name), OUTPUT is renamed away and replaced, or removed, while the
// run writes into it: the run fails saying where the listing went.
RaceCase WrittenInPlaceLosesItsName(bool removed) {
    return {removed ? "OUTPUT written in place is removed meanwhile"
                    : "OUTPUT written in place is renamed away and replaced meanwhile",
            kOwner,
            [](const std::string& c) { return OwnFile(c, true); },
            kOwner,
            removed ? "rm mine/out.txt" : "mv mine/out.txt mine/moved.txt; echo other > mine/out.txt",
            [removed](const std::string& c, const std::string&, const ProgramResult& r,
                      const std::string& listing) {
                EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
                const char* said =
                    removed ? "It was removed during the run, with the listing written into it."
                            : "Something else was put at its name during the run: the listing went into the "
                              "file that had the name before.";
                EXPECT_TRUE(r.err.contains(said)) << r.err.toStdString();
                EXPECT_EQ(ReadText(c + "/mine/second.txt"), listing);
                if (removed) {
                    EXPECT_FALSE(Look(c + "/mine/out.txt"));
                } else {
                    EXPECT_EQ(ReadText(c + "/mine/out.txt"), "other\n");
                }
            },
            {kWrites, kWriteNumbers, 1, "mine/out.txt"}};
}

// Whether the strace log holds a call on the name out.txt: an open that may make it, or its removal.
bool MadeOrRemovedOutput(const std::string& log) {
    static const QRegularExpression call(QStringLiteral(
        R"(openat\([^"]*"([^"]*/)?out\.txt", [A-Z_|]*O_CREAT|unlinkat\([^"]*"([^"]*/)?out\.txt")"));
    return call.match(QString::fromStdString(log)).hasMatch();
}

// OUTPUT's name changes at the run's other steps: only a run that put its listing there ends done.
std::vector<RaceCase> NameChangedCases() {
    return {
        {"OUTPUT is removed between the run's look at it and its open",
         kOwner,
         [](const std::string& c) { return OwnFile(c); },
         kOwner,
         "rm mine/out.txt",
         // Nothing is made at the name, so nothing needs removing again.
         [](const std::string& c, const std::string&, const ProgramResult& r, const std::string&) {
             EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
             EXPECT_EQ(Names(c + "/mine"), QStringList());
             const std::string log = ReadText(c + ".log");
             EXPECT_NE(log.find("\"out.txt\", O_RDONLY|O_NOFOLLOW|O_CLOEXEC|O_PATH"), std::string::npos)
                 << "no look at OUTPUT traced";
             EXPECT_FALSE(MadeOrRemovedOutput(log)) << log;
         },
         {QStringLiteral("openat"), {SYS_openat}, 0, "mine", true},
         // The look at OUTPUT (O_PATH), which it is then opened through, as it returns.
         [](const std::string&, const CHeldCall& held) {
             return (HeldArgument(held, 3) & (O_PATH | O_NOFOLLOW)) == (O_PATH | O_NOFOLLOW);
         },
         // The log beside C, the runner's to write.
         [](const std::string& c) {
             Write(c + ".log", "", 0644, kNobody, kNobody);
             return QStringList{QStringLiteral("-o"), QString::fromStdString(c + ".log")};
         }},
        {"OUTPUT is replaced between the run's open and its look at the link count",
         kOwner,
         [](const std::string& c) { return OwnFile(c); },
         kOwner,
         "cd mine; echo other > other.tmp; mv -f other.tmp out.txt",
         [](const std::string& c, const std::string&, const ProgramResult& r, const std::string& listing) {
             if (r.exitCode == 0) {
                 EXPECT_EQ(ReadText(c + "/mine/out.txt"), listing);
             } else {
                 EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
                 EXPECT_EQ(ReadText(c + "/mine/out.txt"), "other\n");
             }
             EXPECT_EQ(Names(c + "/mine"), QStringList{QStringLiteral("out.txt")});
         },
         // The run's search of OUTPUT's folder for leftovers, its first read of that folder.
         {QStringLiteral("getdents64"), {SYS_getdents64}, 1, "mine"}},
        {"another user swaps their file at OUTPUT for a decoy while the run copies into it",
         {kNobody, kShared},
         [](const std::string& c) {
             Folder(c + "/shared", 02775, 0, kShared);
             Write(c + "/shared/out.txt", "old", 0666, kStranger, kShared);
             return c + "/shared/out.txt";
         },
         {kStranger, kShared},
         "cd shared; echo decoy > decoy.tmp; mv -f decoy.tmp out.txt",
         [](const std::string& c, const std::string&, const ProgramResult& r, const std::string& listing) {
             EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
             EXPECT_TRUE(r.err.contains("Something else was put at its name")) << r.err.toStdString();
             EXPECT_EQ(Look(c + "/shared/out.txt"), (Owned{kStranger, false}));
             EXPECT_EQ(ReadText(c + "/shared/out.txt"), "decoy\n");
             ExpectListingKept(c + "/shared", r, listing);
         },
         {kWrites, kWriteNumbers, 1, "shared/out.txt"}},
        WrittenInPlaceLosesItsName(false),
        WrittenInPlaceLosesItsName(true),
        SavedDuringTheRun(SaveAt::Sync, 1),
        SavedDuringTheRun(SaveAt::Sync, 2),
        SavedDuringTheRun(SaveAt::HiddenName, 1),
        SavedDuringTheRun(SaveAt::HiddenName, 2),
    };
}

// In C: another user's character device in a sticky folder open to all (sticky/dev), which ">" refuses to
// open; his own folder (his) with his link blink to target; the user's folder (mine) with OUTPUT, the user's
// link to his/blink. Returns OUTPUT.
std::string ThroughAStrangersLink(const std::string& c, const char* target) {
    Folder(c + "/sticky", 01777, 0, 0);
    const std::string device = c + "/sticky/dev";
    EXPECT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << strerror(errno);
    EXPECT_EQ(chown(device.c_str(), kStranger, kStranger), 0);
    EXPECT_EQ(chmod(device.c_str(), 0666), 0);
    Folder(c + "/his", 0755, kStranger, kStranger);
    EXPECT_EQ(symlink(target, (c + "/his/blink").c_str()), 0);
    EXPECT_EQ(lchown((c + "/his/blink").c_str(), kStranger, kStranger), 0);
    Folder(c + "/mine", 0755, kNobody, kNobody);
    EXPECT_EQ(symlink("../his/blink", (c + "/mine/out.txt").c_str()), 0);
    EXPECT_EQ(lchown((c + "/mine/out.txt").c_str(), kNobody, kNobody), 0);
    return c + "/mine/out.txt";
}

// OUTPUT leads through another user's link to his device in a sticky folder (ThroughAStrangersLink). He moves
// the device away, or points his link elsewhere, while the run's look through the links returns (it found the
// device) or while the run follows the links' texts to the end's folder. ">" refuses at every instant of
// that: the device is never opened for writing, nothing is made where the link now leads, and the run is
// refused.
std::vector<RaceCase> LinkEndMovedCases() {
    const struct {
        const char* what;
        Holds holds;
        std::function<bool(const std::string& c, const CHeldCall& held)> ready;
    } moments[] = {
        {"while the look through the links returns",
         {QStringLiteral("openat"), {SYS_openat}, 0, nullptr, true},
         // The look that follows the links: O_PATH, neither a folder's open nor the look at the link itself.
         [](const std::string&, const CHeldCall& held) {
             const unsigned long long flags = HeldArgument(held, 3);
             return (flags & O_PATH) != 0 && (flags & (O_DIRECTORY | O_NOFOLLOW)) == 0;
         }},
        {"while the links' texts are followed", {QStringLiteral("readlinkat"), {SYS_readlinkat}}, {}},
    };
    const struct {
        const char* what;
        const char* act;
        const char* device; // where the device is afterwards
    } acts[] = {
        {"its owner renames the device", "mv sticky/dev sticky/moved", "moved"},
        {"its owner points his link elsewhere", "ln -sfn ../sticky/gone his/blink", "dev"},
    };
    std::vector<RaceCase> cases;
    for (const auto& moment : moments)
        for (const auto& act : acts)
            cases.push_back({std::string(act.what) + " " + moment.what,
                             kOwner,
                             [](const std::string& c) { return ThroughAStrangersLink(c, "../sticky/dev"); },
                             {kStranger, std::nullopt},
                             act.act,
                             [device = std::string(act.device)](const std::string& c, const std::string&,
                                                                const ProgramResult& r, const std::string&) {
                                 EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
                                 EXPECT_TRUE(r.err.contains("What its links lead to was moved"))
                                     << r.err.toStdString();
                                 EXPECT_EQ(WritesBelow(ReadFile(QString::fromStdString(c + ".log")),
                                                       QString::fromStdString(c + "/sticky")),
                                           "");
                                 EXPECT_EQ(Names(c + "/sticky"), QStringList{QString::fromStdString(device)});
                                 EXPECT_EQ(Look(c + "/sticky/" + device), (Owned{kStranger, false}));
                                 EXPECT_EQ(Names(c + "/mine"), QStringList{QStringLiteral("out.txt")});
                                 EXPECT_EQ(Look(c + "/mine/out.txt"), (Owned{kNobody, true}));
                             },
                             moment.holds,
                             moment.ready,
                             // The log beside C, the runner's to write; the look (from the start folder, C),
                             // the walk (from mine) and any use of the device are traced.
                             [](const std::string& c) {
                                 Write(c + ".log", "", 0644, kNobody, kNobody);
                                 QStringList options = {QStringLiteral("-y"), QStringLiteral("-o"),
                                                        QString::fromStdString(c + ".log")};
                                 for (const char* path : {"", "/mine", "/sticky/dev", "/sticky/moved"})
                                     options << QStringLiteral("-P") << QString::fromStdString(c + path);
                                 return options;
                             }});
    return cases;
}

// Whether a thread of a process below tracer sits in the run's wait for a FIFO's reader (a poll of nothing)
// within timeoutMs: it spends most of its time there, between its tries to open the FIFO.
bool WaitsForAReader(pid_t tracer, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 5) {
        for (const pid_t pid : DescendantsOf(tracer)) {
            const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
            for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile file(tasks.filePath(task) + QStringLiteral("/syscall"));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QList<QByteArray> call = file.readAll().split(' ');
                if (call.size() > 3 && call[0].toLong() == SYS_poll && call[1] == "0x0" && call[2] == "0x0")
                    return true;
            }
        }
        usleep(5000);
    }
    return false;
}

constexpr char kAccessList[] = "system.posix_acl_access";

// An access list of the kernel's form: the owner rw, the second user r, the group r, the mask r, others none.
std::string WideAccessList() {
    struct Entry {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    } __attribute__((packed));
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 4, kStranger}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    std::string acl("\x02\0\0\0", 4);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

// What OUTPUT's owner does to it while the run commits, and what the listing must then carry.
struct Narrowing {
    const char* what;
    CUser runner;
    CUser owner;
    const char* folder; // OUTPUT's folder in C: the owner's own, or a sticky folder of root's open to all
    const char* output; // OUTPUT in C
    mode_t mode;
    bool accessList; // OUTPUT has the wide access list
    const char* act; // run as the owner in C
    std::function<void(const struct stat& st, const std::string& output)> check;
};

std::vector<Narrowing> Narrowings() {
    const CUser grouped = {kNobody, kShared};
    const CUser stranger = {kStranger, std::nullopt};
    return {
        {"the owner's chmod 600", kOwner, kOwner, "mine", "mine/out.txt", 0644, false,
         "chmod 600 mine/out.txt",
         [](const struct stat& st, const std::string&) {
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(st.st_uid, kNobody);
         }},
        {"the owner gives OUTPUT another group", grouped, grouped, "mine", "mine/out.txt", 0640, false,
         "chgrp 4242 mine/out.txt",
         [](const struct stat& st, const std::string&) {
             EXPECT_EQ(st.st_gid, kShared);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
         }},
        {"the owner removes the second user's entry of the access list", kOwner, kOwner, "mine",
         "mine/out.txt", 0640, true, "setfattr -x system.posix_acl_access mine/out.txt",
         [](const struct stat&, const std::string& output) {
             char acl[256];
             EXPECT_LT(getxattr(output.c_str(), kAccessList, acl, sizeof acl), 0)
                 << "the listing has the access list that OUTPUT no longer has";
         }},
        {"root lists into another user's file in a sticky folder, who chmods it 600",
         {0, std::nullopt},
         stranger,
         "sticky",
         "sticky/out.txt",
         0644,
         false,
         "chmod 600 sticky/out.txt",
         [](const struct stat& st, const std::string&) {
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(st.st_uid, kStranger);
         }},
    };
}

// OUTPUT's owner narrows it (a chmod, another group, an entry of its access list removed) while the run is
// between its read of OUTPUT's attributes and the exchange: held while OUTPUT's extended attributes are read
// (its mode and group were read just before), while the listing gets its hidden name (without O_TMPFILE it
// has one from the start), and in the exchange. The run ends done, and the listing carries what OUTPUT had
// when it was replaced, as the file ">" writes into would. Named: a file system without O_TMPFILE or
// renameat2's flags (FUSE), where the listing is renamed over OUTPUT and no access list is kept.
std::vector<RaceCase> NarrowedDuringTheCommitCases(bool named) {
    struct Moment {
        const char* what;
        Holds holds; // on: OUTPUT, set for each narrowing
        std::function<bool(const std::string& folder, const CHeldCall& held)> ready;
    };
    std::vector<Moment> moments = {
        // The commit's read of OUTPUT, the second after the one at the start.
        {"while OUTPUT's attributes are read", {QStringLiteral("flistxattr"), {SYS_flistxattr}, 2}, {}},
        {"in the exchange", kRenaming,
         [](const std::string& folder, const CHeldCall&) { return HasHiddenName(folder, "out.txt"); }},
    };
    if (!named)
        moments.push_back({"while the listing gets its hidden name",
                           {QStringLiteral("linkat"), {SYS_linkat}},
                           [](const std::string& folder, const CHeldCall& held) {
                               return HeldDescriptorAt(held, 3) == folder;
                           }});
    std::vector<RaceCase> cases;
    for (const Narrowing& n : Narrowings()) {
        if (named && n.accessList)
            continue;
        for (const Moment& moment : moments) {
            RaceCase race = {
                std::string(n.what) + " " + moment.what,
                n.runner,
                [n](const std::string& c) {
                    const bool sticky = std::string(n.folder) == "sticky";
                    const uid_t folderOwner = sticky ? 0 : n.owner.uid;
                    Folder(c + "/" + n.folder, sticky ? 01777 : 0755, folderOwner, folderOwner);
                    const std::string output = c + "/" + n.output;
                    Write(output, "old", n.mode, n.owner.uid, n.owner.uid);
                    if (n.accessList) {
                        const std::string acl = WideAccessList();
                        EXPECT_EQ(setxattr(output.c_str(), kAccessList, acl.data(), acl.size(), 0), 0)
                            << strerror(errno);
                    }
                    return output;
                },
                n.owner,
                n.act,
                [n](const std::string& c, const std::string&, const ProgramResult& r,
                    const std::string& listing) {
                    const std::string output = c + "/" + n.output;
                    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
                    EXPECT_EQ(ReadText(output), listing);
                    struct stat st {};
                    ASSERT_EQ(stat(output.c_str(), &st), 0);
                    n.check(st, output);
                    EXPECT_EQ(Names(c + "/" + n.folder), QStringList{QStringLiteral("out.txt")});
                },
                moment.holds};
            if (moment.holds.when > 0)
                race.holds.on = n.output;
            if (moment.ready)
                race.ready = [n, ready = moment.ready](const std::string& c, const CHeldCall& held) {
                    return ready(c + "/" + n.folder, held);
                };
            cases.push_back(race);
        }
    }
    return cases;
}

// Root lists into another user's file in a sticky folder: the listing gets his owner and mode, then its
// hidden name. While the run sits in the exchange, he opens the listing for writing by that name, keeps the
// descriptor, and removes his OUTPUT or renames another file of his onto it. His descriptor must then write
// into no file of root's: not into OUTPUT's listing, nor into a kept one.
struct GivenAway {
    const char* what;
    const char* act; // in the sticky folder, after the open
    int status;
};

} // namespace

TEST_F(OutputSwapRace, OnlyWhatTheRunOpenedIsReplaced) {
    RunCases(ReplacedCases(), m_base, m_base);
}

TEST_F(OutputSwapRace, OnlyWhatTheRunOpenedIsReplacedOnFuse) {
    RunCasesOnFuse(ReplacedCases());
}

TEST_F(OutputSwapRace, ANameChangedAtAnyStepIsNeverTakenForTheListing) {
    RunCases(NameChangedCases(), m_base, m_base);
}

TEST_F(OutputSwapRace, ANameChangedAtAnyStepIsNeverTakenForTheListingOnTmpfs) {
    RunCasesOnTmpfs(NameChangedCases());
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
             [](const std::string& c, const CHeldCall&) { return HasHiddenName(c + "/sticky", "out.txt"); }});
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

TEST_F(OutputSwapRace, AnotherUsersObjectAtALinksEndMovedWhileItIsLookedAtIsNeverOpened) {
    RunCases(LinkEndMovedCases(), m_base, m_base);
}

// OUTPUT leads through another user's link to his FIFO in his own folder, which nobody reads: the run waits
// for a reader, as ">" does. Meanwhile that user points his link at his device in a sticky folder open to
// all, which ">" would refuse. The run goes on waiting for the FIFO it looked at, never opens the device,
// and writes the listing into the FIFO once it has a reader.
TEST_F(OutputSwapRace, AFifoWaitedForAtALinksEndIsTheOneLookedAt) {
    const std::string c = m_base + "/case";
    Folder(c, 0755, 0, 0);
    const std::string output = ThroughAStrangersLink(c, "fifo");
    const std::string fifo = c + "/his/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(chown(fifo.c_str(), kStranger, kStranger), 0);
    ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
    const std::string log = c + ".log";
    Write(log, "", 0644, kNobody, kNobody);

    CTracedProgram program(kOwner,
                           {QStringLiteral("-y"), QStringLiteral("-e"), QStringLiteral("trace=openat,write"),
                            QStringLiteral("-o"), QString::fromStdString(log)},
                           SteadyTextListing(Tree(), QString::fromStdString(output)),
                           QString::fromStdString(c));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitsForAReader(program.Tracer(), 60000))
        << "the run never waited for the FIFO's reader: " << program.Finish().err.toStdString();
    QByteArray err;
    ASSERT_EQ(RunShellAs({kStranger, std::nullopt}, QString::fromStdString(c),
                         "ln -sfn ../sticky/dev his/blink", &err),
              0)
        << err.toStdString();
    // The run tries again every few milliseconds; it still waits once it has tried since the act.
    usleep(300000);
    EXPECT_TRUE(WaitsForAReader(program.Tracer(), 2000)) << "the run no longer waits for the FIFO";
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << strerror(errno);
    const ProgramResult r = program.Finish();
    std::string read;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        read.append(buffer, static_cast<size_t>(n));
    close(reader);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(read, m_listing);
    EXPECT_EQ(WritesBelow(ReadFile(QString::fromStdString(log)), QString::fromStdString(c + "/sticky")), "");
}

TEST_F(OutputSwapRace, TheOwnersNarrowingDuringTheCommitIsKept) {
    RunCases(NarrowedDuringTheCommitCases(false), m_base, m_base);
}

TEST_F(OutputSwapRace, TheOwnersNarrowingDuringTheCommitIsKeptOnTmpfs) {
    RunCasesOnTmpfs(NarrowedDuringTheCommitCases(false));
}

TEST_F(OutputSwapRace, TheOwnersNarrowingDuringTheCommitIsKeptOnFuse) {
    RunCasesOnFuse(NarrowedDuringTheCommitCases(true));
}

// The other user's descriptor, opened by the listing's hidden name while the run sits in the exchange, never
// writes into a file of root's afterwards: OUTPUT's listing and a kept one are root's, complete, and hold
// nothing he wrote; what he wrote went into a file of his own.
TEST_F(OutputSwapRace, AListingGivenToAnotherUserIsNeverAfterwardsTheRunsOwn) {
    const GivenAway rows[] = {
        {"he removes OUTPUT", "rm -f out.txt", 0},
        {"he renames another file of his onto OUTPUT", "echo theirs > theirs.txt; mv -f theirs.txt out.txt",
         3},
    };
    for (const GivenAway& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string c = m_base + "/case";
        std::filesystem::remove_all(c);
        Folder(c, 0755, 0, 0);
        const std::string sticky = c + "/sticky";
        Folder(sticky, 01777, 0, 0);
        Write(sticky + "/out.txt", "old", 0644, kStranger, kStranger);
        CTracedProgram program({0, std::nullopt}, HoldOptions(kRenaming.calls, kHoldMs),
                               SteadyTextListing(Tree(), QString::fromStdString(sticky + "/out.txt")),
                               QString::fromStdString(c));
        ASSERT_TRUE(program.Started());
        std::optional<CHeldCall> held = program.WaitForHeld(kRenaming.numbers);
        while (held && !HasHiddenName(sticky, "out.txt"))
            held = program.WaitForHeld(kRenaming.numbers, 60000, held);
        ASSERT_TRUE(held) << "the program never came to the exchange";
        // He opens the listing by its hidden name and keeps the descriptor, then acts on OUTPUT; his shell
        // waits, the descriptor open, until the test has seen the run's end, then writes through it.
        const QString holder =
            QStringLiteral("cd sticky; set -- .out.txt-*; exec 3>>\"$1\"; %1; echo opened; "
                           "read -r _; printf INTRUDER >&3; echo written")
                .arg(QString::fromLatin1(row.act));
        QProcess shell;
        shell.setWorkingDirectory(QString::fromStdString(c));
        const QStringList line = QStringList{QStringLiteral("setpriv")} +
                                 SetprivAsUser(kStranger, kStranger, std::nullopt) +
                                 QStringList{QStringLiteral("bash"), QStringLiteral("-ec"), holder};
        shell.start(line.first(), line.mid(1));
        ASSERT_TRUE(shell.waitForStarted());
        const auto lineOf = [&shell] {
            while (!shell.canReadLine() && shell.waitForReadyRead(30000)) {
            }
            return shell.readLine().trimmed();
        };
        EXPECT_EQ(lineOf(), QByteArray("opened")) << shell.readAllStandardError().toStdString();
        EXPECT_TRUE(StillHeld(*held)) << "the act came after the held call had been let go";
        const ProgramResult r = program.Finish();
        EXPECT_EQ(r.exitCode, row.status) << r.err.toStdString();
        shell.write("go\n");
        EXPECT_EQ(lineOf(), QByteArray("written"));
        shell.closeWriteChannel();
        EXPECT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        // Every file of root's in the folder is the complete listing, untouched.
        bool rootsListing = false;
        for (const QString& name : Names(sticky)) {
            const std::string path = sticky + "/" + name.toStdString();
            if (Look(path) != Owned{0, false})
                continue;
            EXPECT_EQ(ReadText(path), m_listing) << name.toStdString() << " was written into";
            rootsListing = true;
        }
        EXPECT_TRUE(rootsListing) << Names(sticky).join(u' ').toStdString();
        if (row.status == 0) {
            EXPECT_EQ(Look(sticky + "/out.txt"), (Owned{0, false}));
        } else {
            EXPECT_EQ(ReadText(sticky + "/out.txt"), "theirs\n");
            ExpectListingKept(sticky, r, m_listing);
        }
    }
}
