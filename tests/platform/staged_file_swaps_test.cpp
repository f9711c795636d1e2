// What others can do to a staged listing while it is written: open it, take its name, move the target
// aside, or change what stands at the name between two looks. Each case acts in the gap itself.
#include "platform/ListingMark.h"
#include "platform/OutputTarget.h"
#include "platform/StagedFile.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/named_staging.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t kStranger = 12345;

std::string ReadText(const std::string& path) {
    return ReadAllBytes(QString::fromStdString(path)).toStdString();
}

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
    WriteAllBytes(QString::fromStdString(path), QByteArray::fromStdString(text));
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

QStringList Names(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A note of the user's on a file (an extended attribute), and whether the file has it.
constexpr char kNote[] = "user.note";
bool HasNote(const std::string& path) {
    char value[16];
    return lgetxattr(path.c_str(), kNote, value, sizeof value) >= 0;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A default access list for the folder that grants user rw to every new file in it (mask rw).
bool GrantByDefault(const std::string& folder, uid_t user) {
    struct Entry {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    } __attribute__((packed));
    const Entry entries[] = {{0x01, 7, ~0u}, {0x02, 6, user}, {0x04, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 5, ~0u}};
    std::string acl("\x02\0\0\0", 4);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
}

std::string g_lookedAt;
std::function<void()> g_act;

} // namespace

// While the listing is written, nobody else can open it: it has no name at all, or its hidden name lets
// nobody but its owner in, even where the folder's default access list grants another user everything.
// Once complete it has the target's mode.
TEST(StagedFileSwaps, NoOtherUserCanOpenTheListingBeforeItIsWhole) {
    for (const bool named : {false, true}) {
        const StagingAbilities can = NamedStaging(named);
        SCOPED_TRACE(StagingWhat(named));
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(existing ? "replacing a file" : "a new file");
            QTemporaryDir dir;
            const std::string folder = dir.path().toStdString();
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
            const bool granted = GrantByDefault(folder, kStranger);
            const std::string target = folder + "/out.txt";
            if (existing)
                WriteText(target, "old", 0600);
            const QStringList before = Names(folder);
            CAmStagedFile staged;
            ASSERT_TRUE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks, can))
                << staged.ErrorText().toStdString();
            ASSERT_FALSE(staged.InPlace());
            ASSERT_EQ(write(staged.Descriptor(), "listing", 7), 7);
            for (const QString& name : Names(folder)) {
                if (before.contains(name))
                    continue;
                EXPECT_TRUE(named) << "a name appeared: " << name.toStdString();
                struct stat st {};
                ASSERT_EQ(lstat((folder + "/" + name.toStdString()).c_str(), &st), 0);
                // Group bits are the access list's mask where there is one: nothing for anyone else.
                EXPECT_EQ(st.st_mode & 077, 0u) << name.toStdString() << (granted ? " (access list)" : "");
            }
            ASSERT_TRUE(staged.Commit()) << staged.ErrorText().toStdString();
            EXPECT_EQ(ReadText(target), "listing");
            struct stat st {};
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            if (existing) {
                EXPECT_EQ(st.st_mode & 07777, 0600u);
            }
            EXPECT_EQ(Names(folder), QStringList{QStringLiteral("out.txt")});
        }
    }
}

// At the end only what the run opened at the start is replaced, and a new listing takes a free name only:
// whatever another process put at the name meanwhile (a file, a link, the target moved aside and another
// file in its place) stays as it is, the run fails, and the listing is kept under a name that a later run
// to the same target (which removes killed runs' hidden files) leaves alone. So with and without a name,
// swapped or checked and renamed over, linked or renamed, and on a FUSE mount, which can neither swap nor
// refuse to replace.
namespace {

void ExpectOnlyWhatTheRunOpenedIsReplaced(const QString& parent, const StagingAbilities& can) {
    struct Case {
        const char* what;
        bool existing;                                      // out.txt is there at the start
        std::function<void(const std::string& folder)> act; // during the run
        bool committed;
        const char* standing; // what out.txt holds at the end (through links)
    };
    const Case cases[] = {
        {"a new file, untouched", false, [](const std::string&) {}, true, "listing"},
        {"a file replaced, untouched", true, [](const std::string&) {}, true, "listing"},
        {"a file put at a free name", false,
         [](const std::string& f) { WriteText(f + "/out.txt", "THEIRS"); }, false, "THEIRS"},
        {"a link planted at a free name", false,
         [](const std::string& f) { ASSERT_EQ(symlink("private.txt", (f + "/out.txt").c_str()), 0); }, false,
         "PRIVATE"},
        {"the file moved aside and another put there", true,
         [](const std::string& f) {
             ASSERT_EQ(rename((f + "/out.txt").c_str(), (f + "/out.old").c_str()), 0);
             WriteText(f + "/out.txt", "THEIRS");
         },
         false, "THEIRS"},
        {"the file moved aside and a link put there", true,
         [](const std::string& f) {
             ASSERT_EQ(rename((f + "/out.txt").c_str(), (f + "/out.old").c_str()), 0);
             ASSERT_EQ(symlink("private.txt", (f + "/out.txt").c_str()), 0);
         },
         false, "PRIVATE"},
        // Nothing stands at the name any more: the listing takes it, replacing nothing.
        {"the file removed", true,
         [](const std::string& f) { ASSERT_EQ(unlink((f + "/out.txt").c_str()), 0); }, true, "listing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir(parent.isEmpty() ? QString() : parent + QStringLiteral("/case-XXXXXX"));
        const std::string folder = dir.path().toStdString();
        const std::string target = folder + "/out.txt";
        WriteText(folder + "/private.txt", "PRIVATE");
        // What ">" gives a new file here, and an old file with another mode, which a listing that replaces
        // nothing does not take.
        const int probe = open((folder + "/new.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        struct stat made {};
        ASSERT_EQ(fstat(probe, &made), 0);
        close(probe);
        ASSERT_EQ(unlink((folder + "/new.txt").c_str()), 0);
        // The old file's note, which a listing that replaces nothing does not take either.
        if (c.existing) {
            WriteText(target, "old", 0640);
            ASSERT_EQ(setxattr(target.c_str(), kNote, "old", 3, 0), 0) << strerror(errno);
        }
        CAmStagedFile staged;
        ASSERT_TRUE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks, can))
            << staged.ErrorText().toStdString();
        ASSERT_EQ(write(staged.Descriptor(), "listing", 7), 7);
        c.act(folder);
        const ino_t standing = Inode(target);
        EXPECT_EQ(staged.Commit(), c.committed) << staged.ErrorText().toStdString();
        EXPECT_EQ(ReadText(target), c.standing);
        EXPECT_EQ(ReadText(folder + "/private.txt"), "PRIVATE");
        if (c.committed) {
            EXPECT_EQ(Names(folder).size(), 2);
            struct stat st {};
            ASSERT_EQ(lstat(target.c_str(), &st), 0);
            const bool replaced = c.existing && std::string(c.what).find("removed") == std::string::npos;
            EXPECT_EQ(st.st_mode & 07777, replaced ? 0640u : made.st_mode & 07777);
            EXPECT_EQ(HasNote(target), replaced);
            continue;
        }
        EXPECT_EQ(staged.LastFailure(), CAmStagedFile::Failure::Replaced);
        EXPECT_EQ(Inode(target), standing) << "what stood at the name was replaced";
        if (c.existing) {
            EXPECT_EQ(ReadText(folder + "/out.old"), "old");
        }
        // The listing is kept where the message says, and stays kept when the next run to
        // the same target cleans up.
        ASSERT_FALSE(staged.KeptPath().isEmpty());
        EXPECT_EQ(ReadText(staged.KeptPath().toStdString()), "listing");
        // A kept listing is a new file of this user's, whatever the file it was to replace had.
        struct stat kept {};
        ASSERT_EQ(lstat(staged.KeptPath().toLocal8Bit().constData(), &kept), 0);
        EXPECT_EQ(kept.st_mode & 07777, made.st_mode & 07777);
        EXPECT_EQ(kept.st_uid, made.st_uid);
        EXPECT_FALSE(HasNote(staged.KeptPath().toStdString())) << "the kept listing has the old file's note";
        {
            CAmStagedFile again;
            again.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks, NamedStaging());
        }
        EXPECT_EQ(ReadText(staged.KeptPath().toStdString()), "listing") << "taken for a leftover";
        EXPECT_EQ(Names(folder).size(), c.existing ? 4 : 3);
    }
}

} // namespace

// Every file system the listing may meet: without O_TMPFILE, without renameat2's flags, without hard links
// (which O_TMPFILE needs).
TEST(StagedFileSwaps, OnlyWhatTheRunOpenedIsReplaced) {
    for (const bool named : {false, true})
        for (const bool flags : {true, false})
            for (const bool links : {true, false}) {
                if (!named && !links)
                    continue;
                StagingAbilities can = NamedStaging(named);
                can.renameFlags = flags;
                can.hardLinks = links;
                SCOPED_TRACE(StagingWhat(named));
                SCOPED_TRACE(flags ? "renameat2's flags" : "no renameat2 flags");
                SCOPED_TRACE(links ? "hard links" : "no hard links");
                ExpectOnlyWhatTheRunOpenedIsReplaced(QString(), can);
            }
}

// A file that another process renames onto the listing's hidden name is never put at the target's name: the
// run fails, the target stays as it was, and the listing, whose own name went, is kept as a copy.
TEST(StagedFileSwaps, WhatIsPutAtTheHiddenNameIsNotCommitted) {
    for (const bool existing : {false, true})
        for (const bool flags : {true, false}) {
            SCOPED_TRACE(existing ? "replacing a file" : "a new file");
            SCOPED_TRACE(flags ? "renameat2's flags" : "no renameat2 flags");
            StagingAbilities can = NamedStaging();
            can.renameFlags = flags;
            QTemporaryDir dir;
            const std::string folder = dir.path().toStdString();
            const std::string target = folder + "/out.txt";
            if (existing)
                WriteText(target, "old");
            CAmStagedFile staged;
            ASSERT_TRUE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks, can));
            ASSERT_EQ(write(staged.Descriptor(), "listing", 7), 7);
            WriteText(folder + "/theirs", "THEIRS");
            ASSERT_EQ(rename((folder + "/theirs").c_str(), staged.HiddenPath().toLocal8Bit().constData()), 0);
            EXPECT_FALSE(staged.Commit());
            EXPECT_EQ(staged.LastFailure(), CAmStagedFile::Failure::Changed);
            struct stat st {};
            EXPECT_EQ(lstat(target.c_str(), &st) == 0, existing);
            if (existing) {
                EXPECT_EQ(ReadText(target), "old");
            }
            ASSERT_FALSE(staged.KeptPath().isEmpty());
            EXPECT_EQ(ReadText(staged.KeptPath().toStdString()), "listing");
        }
}

// A file with a second name is written in place, or, for a writer that reads back, copied into at the end.
// Either is done only where the name still leads to the file written: where something else was put there
// meanwhile, or the name removed, the run fails and says so; a listing that was copied in takes a name that
// was freed, and is kept where another file took it.
TEST(StagedFileSwaps, ListingsWrittenIntoTheFileNeedTheNameToLeadThere) {
    struct Case {
        const char* what;
        bool readBack;
        void (*act)(const std::string& folder);
        bool committed;
        CAmStagedFile::Failure failure;
        const char* standing; // what out.txt holds at the end: "" for nothing
        bool kept;
    };
    const auto untouched = [](const std::string&) {};
    const auto replaced = [](const std::string& f) {
        WriteText(f + "/theirs", "THEIRS");
        ASSERT_EQ(rename((f + "/theirs").c_str(), (f + "/out.txt").c_str()), 0);
    };
    const auto removed = [](const std::string& f) { ASSERT_EQ(unlink((f + "/out.txt").c_str()), 0); };
    using F = CAmStagedFile::Failure;
    const Case cases[] = {
        {"in place, untouched", false, untouched, true, F::None, "listing", false},
        {"in place, another file put at the name", false, replaced, false, F::Replaced, "THEIRS", false},
        {"in place, the name removed", false, removed, false, F::Removed, "", false},
        {"copied in, untouched", true, untouched, true, F::None, "listing", false},
        {"copied in, another file put at the name", true, replaced, false, F::Replaced, "THEIRS", true},
        {"copied in, the name removed", true, removed, true, F::None, "listing", false},
    };
    for (const bool named : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(StagingWhat(named));
            SCOPED_TRACE(c.what);
            QTemporaryDir dir;
            const std::string folder = dir.path().toStdString();
            const std::string target = folder + "/out.txt";
            WriteText(target, "old");
            ASSERT_EQ(link(target.c_str(), (folder + "/second").c_str()), 0);
            CAmStagedFile staged;
            ASSERT_TRUE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks,
                                     NamedStaging(named), c.readBack))
                << staged.ErrorText().toStdString();
            ASSERT_EQ(staged.GetWay(), c.readBack ? CAmStagedFile::Way::CopyIn : CAmStagedFile::Way::InPlace);
            if (!c.readBack) {
                ASSERT_EQ(ftruncate(staged.Descriptor(), 0), 0);
            }
            ASSERT_EQ(write(staged.Descriptor(), "listing", 7), 7);
            c.act(folder);
            EXPECT_EQ(staged.Commit(), c.committed) << staged.ErrorText().toStdString();
            EXPECT_EQ(staged.LastFailure(), c.failure);
            struct stat st {};
            EXPECT_EQ(lstat(target.c_str(), &st) == 0, *c.standing != 0);
            if (*c.standing) {
                EXPECT_EQ(ReadText(target), c.standing);
            }
            // The file opened at the start got the listing in every case.
            EXPECT_EQ(ReadText(folder + "/second"), "listing");
            EXPECT_EQ(staged.KeptPath().isEmpty(), !c.kept);
            if (c.kept) {
                EXPECT_EQ(ReadText(staged.KeptPath().toStdString()), "listing");
            }
        }
}

// A FUSE mount has no O_TMPFILE and answers RENAME_EXCHANGE and RENAME_NOREPLACE with EINVAL.
TEST(StagedFileSwaps, OnlyWhatTheRunOpenedIsReplacedOnFuse) {
    QTemporaryDir top;
    const CFuseMount fuse(top.filePath(QStringLiteral("source")), top.filePath(QStringLiteral("fuse")));
    if (!fuse.mounted)
        GTEST_SKIP() << fuse.why.toStdString();
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        StagingAbilities can;
        can.hardLinks = links;
        ExpectOnlyWhatTheRunOpenedIsReplaced(fuse.path, can);
    }
}

// A new listing gets the mode and access list that ">" gives a new file: where the folder has a default
// access list, the kernel applies it instead of the umask. With and without a name, for OUTPUT and for a
// listing in each folder; bash's ">" beside it is the measure.
TEST(StagedFileSwaps, ANewListingGetsWhatARedirectGivesANewFile) {
    struct Entry {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    } __attribute__((packed));
    const struct {
        const char* what;
        std::vector<Entry> defaults; // none: no default access list
    } lists[] = {
        {"the umask", {}},
        {"u::rw,g::rw,o::-", {{0x01, 6, ~0u}, {0x04, 6, ~0u}, {0x20, 0, ~0u}}},
        {"u::rwx,u:12345:rw,g::rx,m::rwx,o::rx",
         {{0x01, 7, ~0u}, {0x02, 6, kStranger}, {0x04, 5, ~0u}, {0x10, 7, ~0u}, {0x20, 5, ~0u}}},
    };
    const auto accessList = [](const std::string& path) {
        char value[256];
        const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
        return n > 0 ? std::string(value, static_cast<size_t>(n)) : std::string();
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.what);
        for (const bool named : {false, true}) {
            SCOPED_TRACE(StagingWhat(named));
            for (const auto mode : {CAmStagedFile::Mode::FollowLinks, CAmStagedFile::Mode::OwnListingOnly}) {
                QTemporaryDir dir;
                const std::string folder = dir.path().toStdString();
                if (!list.defaults.empty()) {
                    std::string acl("\x02\0\0\0", 4);
                    acl.append(reinterpret_cast<const char*>(list.defaults.data()),
                               list.defaults.size() * sizeof(Entry));
                    if (setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
                        GTEST_SKIP() << "the test folder keeps no access lists: " << strerror(errno);
                }
                ASSERT_EQ(
                    QProcess::execute(QStringLiteral("bash"),
                                      {QStringLiteral("-c"), QStringLiteral("echo x > \"$1\""),
                                       QStringLiteral("bash"), dir.filePath(QStringLiteral("shell.txt"))}),
                    0);
                CAmStagedFile staged;
                ASSERT_TRUE(staged.Begin(dir.filePath(QStringLiteral("out.txt")), mode, NamedStaging(named)));
                ASSERT_EQ(write(staged.Descriptor(), "listing", 7), 7);
                ASSERT_TRUE(staged.Commit()) << staged.ErrorText().toStdString();
                struct stat shell {};
                struct stat listing {};
                ASSERT_EQ(stat((folder + "/shell.txt").c_str(), &shell), 0);
                ASSERT_EQ(stat((folder + "/out.txt").c_str(), &listing), 0);
                EXPECT_EQ(listing.st_mode & 07777, shell.st_mode & 07777);
                EXPECT_EQ(accessList(folder + "/out.txt"), accessList(folder + "/shell.txt"));
            }
        }
    }
}

// A listing in each folder replaces only this user's own listings: another user's file keeps its place
// whatever its mark, and is told apart from a file that is no listing.
TEST(StagedFileSwaps, AnotherUsersMarkedListingIsNotReplaced) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's file";
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/_thisdir.txt";
    WriteText(target, "theirs", 0666);
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool marked = MarkAsListing(fd);
    close(fd);
    if (!marked)
        GTEST_SKIP() << "the test folder keeps no user extended attributes";
    ASSERT_EQ(chown(target.c_str(), kStranger, kStranger), 0);
    const ino_t before = Inode(target);
    CAmStagedFile staged;
    EXPECT_FALSE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::OwnListingOnly));
    EXPECT_EQ(staged.LastFailure(), CAmStagedFile::Failure::OtherUsersFile);
    EXPECT_EQ(Inode(target), before);
    EXPECT_EQ(ReadText(target), "theirs");
    EXPECT_EQ(Names(dir.path().toStdString()), QStringList{QStringLiteral("_thisdir.txt")});
}

// Where what was looked at goes or changes before it is opened, nothing is written through what stands
// there now, nothing is made at the name (so nothing need be removed from it) and nothing is left behind:
// the run fails.
TEST(StagedFileSwaps, WhatChangesBetweenTheLooksIsNeitherWrittenNorLeft) {
    struct Case {
        const char* what;
        void (*act)();
        const char* left; // what out.txt is at the end: "" for nothing
        int made;         // how often the act itself makes out.txt
    };
    const Case cases[] = {
        {"the file removed", [] { unlink(g_lookedAt.c_str()); }, "", 0},
        {"the file replaced by a link",
         [] {
             unlink(g_lookedAt.c_str());
             symlink("private.txt", g_lookedAt.c_str());
         },
         "PRIVATE", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        WriteText(folder + "/private.txt", "PRIVATE");
        g_lookedAt = folder + "/out.txt";
        WriteText(g_lookedAt, "old");
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
        StagingAbilities can;
        can.betweenLooks = c.act;
        CAmStagedFile staged;
        const bool begun =
            staged.Begin(QString::fromStdString(g_lookedAt), CAmStagedFile::Mode::FollowLinks, can);
        EXPECT_FALSE(begun);
        EXPECT_EQ(staged.LastFailure(), CAmStagedFile::Failure::Changed);
        int made = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && std::string(event->name) == "out.txt")
                    ++made;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        close(watch);
        EXPECT_EQ(made, c.made) << "the run made a file at the name";
        struct stat st {};
        EXPECT_EQ(lstat(g_lookedAt.c_str(), &st) == 0, *c.left != 0);
        if (*c.left) {
            EXPECT_EQ(ReadText(g_lookedAt), c.left);
        }
        EXPECT_EQ(ReadText(folder + "/private.txt"), "PRIVATE");
    }
}

// Another user's device or FIFO renamed onto a plain name between the look at it and its open is never
// opened (inotify sees every open of it): what was looked at is opened, and the run refused as changed.
TEST(StagedFileSwaps, WhatIsPutAtAPlainNameWhileItIsLookedAtIsNeverOpened) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a device and give it to another user";
    struct Case {
        const char* what;
        bool (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"a device",
         [](const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
        {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0666) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string put = folder + "/theirs";
        if (!c.make(put))
            GTEST_SKIP() << "cannot make " << c.what << " here: " << strerror(errno);
        ASSERT_EQ(lchown(put.c_str(), kStranger, kStranger), 0);
        // A reader of the FIFO, so that an open for writing would succeed at once.
        const int reader = open(put.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, put.c_str(), IN_OPEN), 0);
        // The reader's own open is drained before the run.
        alignas(inotify_event) char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
        g_lookedAt = folder + "/out.txt";
        WriteText(g_lookedAt, "old");
        g_act = [put] { ASSERT_EQ(rename(put.c_str(), g_lookedAt.c_str()), 0); };
        StagingAbilities can;
        can.betweenLooks = [] { g_act(); };
        CAmStagedFile staged;
        EXPECT_FALSE(staged.Begin(QString::fromStdString(g_lookedAt), CAmStagedFile::Mode::FollowLinks, can));
        EXPECT_EQ(staged.LastFailure(), CAmStagedFile::Failure::Changed);
        EXPECT_LT(read(watch, events, sizeof events), 0) << c.what << " was opened";
        close(watch);
        if (reader >= 0)
            close(reader);
        struct stat st {};
        ASSERT_EQ(lstat(g_lookedAt.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kStranger) << "what was put there is left as it is";
    }
}

// A replaced file keeps its inode flags (chattr +A +S +d), as ">" keeps them.
TEST(StagedFileSwaps, InodeFlagsAreKept) {
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/out.txt";
    WriteText(target, "old");
    const int flags = FS_NOATIME_FL | FS_SYNC_FL | FS_NODUMP_FL;
    int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int set = 0;
    const bool settable = ioctl(fd, FS_IOC_GETFLAGS, &set) == 0 && (set |= flags, true) &&
                          ioctl(fd, FS_IOC_SETFLAGS, &set) == 0;
    close(fd);
    if (!settable)
        GTEST_SKIP() << "the test folder's file system keeps no such flags";
    for (const bool named : {false, true}) {
        SCOPED_TRACE(StagingWhat(named));
        const ino_t before = Inode(target);
        CAmStagedFile staged;
        ASSERT_TRUE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks,
                                 NamedStaging(named)));
        ASSERT_EQ(write(staged.Descriptor(), "listing", 7), 7);
        ASSERT_TRUE(staged.Commit()) << staged.ErrorText().toStdString();
        EXPECT_NE(Inode(target), before) << "replaced, not written in place";
        fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
        int now = 0;
        EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &now), 0);
        close(fd);
        EXPECT_EQ(now, set);
        EXPECT_EQ(ReadText(target), "listing");
    }
}

// The append-only flag of a folder (chattr +a), set for a test and cleared however it ends.
class AppendOnly {
public:
    explicit AppendOnly(const std::string& folder)
        : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int flags = 0;
        if (m_fd >= 0 && ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_APPEND_FL;
            m_set = ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        m_error = errno;
    }
    ~AppendOnly() {
        int flags = 0;
        if (m_set && ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_APPEND_FL;
            ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0)
            close(m_fd);
    }
    AppendOnly(const AppendOnly&) = delete;
    AppendOnly& operator=(const AppendOnly&) = delete;

    bool Set() const { return m_set; }
    int Error() const { return m_error; }

private:
    int m_fd;
    bool m_set = false;
    int m_error = 0;
};

// In a folder where names can be made but none renamed or removed (append-only), the listing goes where ">"
// puts it, and no other name is left: a file there is copied into, a new one made; with and without
// O_TMPFILE, for a writer that reads back too.
TEST(StagedFileSwaps, AnAppendOnlyFolderGetsTheListingWithoutAnotherName) {
    for (const bool named : {false, true})
        for (const bool existing : {false, true})
            for (const bool readBack : {false, true}) {
                SCOPED_TRACE(StagingWhat(named));
                SCOPED_TRACE(existing ? "a file at the name" : "a free name");
                SCOPED_TRACE(readBack ? "a writer that reads back" : "a writer that writes on");
                QTemporaryDir dir;
                const std::string folder = dir.path().toStdString();
                const std::string target = folder + "/out.txt";
                if (existing)
                    WriteText(target, "old contents", 0640);
                const ino_t before = existing ? Inode(target) : 0;
                const AppendOnly flag(folder);
                if (!flag.Set())
                    GTEST_SKIP() << "the append-only flag cannot be set here: " << strerror(flag.Error());
                CAmStagedFile staged;
                ASSERT_TRUE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks,
                                         NamedStaging(named), readBack))
                    << staged.ErrorText().toStdString();
                ASSERT_EQ(write(staged.Descriptor(), "listing", 7), 7);
                EXPECT_TRUE(staged.Commit()) << staged.ErrorText().toStdString();
                EXPECT_EQ(ReadText(target), "listing");
                EXPECT_EQ(Names(folder), QStringList{QStringLiteral("out.txt")});
                struct stat st {};
                ASSERT_EQ(stat(target.c_str(), &st), 0);
                EXPECT_EQ(st.st_nlink, 1u);
                if (existing) {
                    EXPECT_EQ(st.st_ino, before) << "the file was replaced, not copied into";
                    EXPECT_EQ(st.st_mode & 07777, 0640u);
                }
            }
}

// A folder made append-only during the run: the flag was asked when the run began, so an existing file is
// not swapped out (the folder refuses it) and the listing is kept beside it; a new file takes the listing,
// without O_TMPFILE by a link that leaves the hidden name as a second name.
TEST(StagedFileSwaps, AFolderMadeAppendOnlyDuringTheRunKeepsWhatItHas) {
    for (const bool named : {false, true})
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(StagingWhat(named));
            SCOPED_TRACE(existing ? "a file at the name" : "a free name");
            QTemporaryDir dir;
            const std::string folder = dir.path().toStdString();
            const std::string target = folder + "/out.txt";
            if (existing)
                WriteText(target, "old contents", 0640);
            CAmStagedFile staged;
            ASSERT_TRUE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks,
                                     NamedStaging(named)))
                << staged.ErrorText().toStdString();
            ASSERT_EQ(write(staged.Descriptor(), "listing", 7), 7);
            const AppendOnly flag(folder);
            if (!flag.Set())
                GTEST_SKIP() << "the append-only flag cannot be set here: " << strerror(flag.Error());
            EXPECT_EQ(staged.Commit(), !existing) << staged.ErrorText().toStdString();
            EXPECT_EQ(ReadText(target), existing ? "old contents" : "listing");
            if (existing) {
                ASSERT_FALSE(staged.KeptPath().isEmpty());
                EXPECT_EQ(ReadText(staged.KeptPath().toStdString()), "listing");
            }
        }
}
