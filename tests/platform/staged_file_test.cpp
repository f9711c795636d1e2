#include "platform/GivenUpRun.h"
#include "platform/ListingMark.h"
#include "platform/OwnNames.h"
#include "platform/StagedFile.h"
#include "tests/support/named_staging.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadText(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[256];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    if (fd >= 0)
        close(fd);
    return text;
}

void WriteText(const std::string& path, const std::string& text, bool marked) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    if (marked) {
        ASSERT_TRUE(MarkAsListing(fd));
    }
    close(fd);
}

bool Marked(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool marked = fd >= 0 && IsMarkedListing(fd);
    if (fd >= 0)
        close(fd);
    return marked;
}

QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool WriteAll(int fd, const std::string& text) {
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Writes "new" through a staged file and commits it.
bool StageAndCommit(CAmStagedFile& staged, const std::string& target, const StagingAbilities& can = {}) {
    if (!staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::OwnListingOnly, can))
        return false;
    return WriteAll(staged.Descriptor(), "new") && staged.Commit();
}

} // namespace

// A listing in a folder replaces a free name or a listing of ours, never anything else (a link to one of
// ours included), and the new file carries the mark for the next run.
TEST(StagedFile, OwnListingOnlyReplacesOnlyMarkedRegularFiles) {
    struct Case {
        const char* what;
        void (*make)(const std::string& target, const std::string& folder);
        bool replaced;
    };
    const Case cases[] = {
        {"free name", [](const std::string&, const std::string&) {}, true},
        {"listing of ours", [](const std::string& t, const std::string&) { WriteText(t, "old", true); },
         true},
        {"file of the user", [](const std::string& t, const std::string&) { WriteText(t, "old", false); },
         false},
        {"link to a listing of ours",
         [](const std::string& t, const std::string& folder) {
             WriteText(folder + "/ours.txt", "old", true);
             ASSERT_EQ(symlink("ours.txt", t.c_str()), 0);
         },
         false},
        {"folder", [](const std::string& t, const std::string&) { ASSERT_EQ(mkdir(t.c_str(), 0755), 0); },
         false},
    };
    for (const bool named : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(named ? "under a hidden name" : "without a name");
            const StagingAbilities can = NamedStaging(named);
            QTemporaryDir dir;
            const std::string folder = dir.path().toStdString();
            const std::string target = folder + "/_thisdir.txt";
            c.make(target, folder);
            struct stat before {};
            const bool existed = lstat(target.c_str(), &before) == 0;
            CAmStagedFile staged;
            EXPECT_EQ(StageAndCommit(staged, target, can), c.replaced);
            if (c.replaced) {
                EXPECT_EQ(ReadText(target), "new");
                EXPECT_TRUE(Marked(target));
            } else {
                EXPECT_EQ(staged.LastFailure(), CAmStagedFile::Failure::NotOwnListing);
                struct stat after {};
                ASSERT_EQ(lstat(target.c_str(), &after), 0);
                EXPECT_TRUE(existed && after.st_ino == before.st_ino && after.st_mode == before.st_mode);
                if (S_ISREG(after.st_mode) || S_ISLNK(after.st_mode)) {
                    EXPECT_EQ(ReadText(target), "old");
                }
            }
            // Only the target and what the case made are left.
            EXPECT_EQ(
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                std::string(c.what).starts_with("link") ? 2 : 1);
        }
}

// A name whose state cannot be told is a failure with its reason, not a file of somebody else's.
TEST(StagedFile, ANameThatCannotBeLookedAtFailsWithItsReason) {
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/" + std::string(NAME_MAX + 1, 'x');
    CAmStagedFile staged;
    EXPECT_FALSE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::OwnListingOnly));
    EXPECT_EQ(staged.LastFailure(), CAmStagedFile::Failure::System);
    EXPECT_EQ(staged.LastError(), ENAMETOOLONG);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A killed writer's hidden file (nobody holds its lock) is removed by the next writer of the same target;
// a running writer's stays, and so does its lock until it commits or discards.
TEST(StagedFile, LeftoversOfKilledWritersGoRunningOnesStay) {
    const StagingAbilities can = NamedStaging();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string target = folder + "/_thisdir.txt";
    const std::string left = folder + "/" + CAmStagingName("_thisdir.txt").Make();
    WriteText(left, "left", false); // killed: no lock
    CAmStagedFile running;
    ASSERT_TRUE(running.Begin(QString::fromStdString(target), CAmStagedFile::Mode::OwnListingOnly, can));
    const std::string runningTemp = running.HiddenPath().toStdString();
    EXPECT_NE(access(left.c_str(), F_OK), 0);
    CAmStagedFile second;
    ASSERT_TRUE(second.Begin(QString::fromStdString(target), CAmStagedFile::Mode::OwnListingOnly, can));
    EXPECT_EQ(access(runningTemp.c_str(), F_OK), 0) << "a running writer's file was taken";
    second.Discard();
    running.Discard();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
}

// A folder whose path is longer than PATH_MAX still gets its listing.
TEST(StagedFile, FoldersPastPathMaxAreWritten) {
    QTemporaryDir dir;
    dir.setAutoRemove(false); // past PATH_MAX: rm walks it relative to each folder
    struct Remove {
        QString path;
        ~Remove() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path}); }
    } remove{dir.path()};
    std::string folder = dir.path().toStdString();
    const std::string name(200, 'd');
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folder.size() <= PATH_MAX + 200) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        folder += "/" + name;
    }
    CAmStagedFile staged;
    ASSERT_TRUE(
        staged.Begin(QString::fromStdString(folder + "/_thisdir.txt"), CAmStagedFile::Mode::OwnListingOnly))
        << staged.ErrorText().toStdString();
    EXPECT_TRUE(staged.Commit());
    struct stat st {};
    EXPECT_EQ(fstatat(fd, "_thisdir.txt", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    close(fd);
}

// A worker whose run was given up creates and renames nothing, whether it was given up before it began
// or while it wrote.
TEST(StagedFile, AGivenUpRunCreatesAndRenamesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string target = dir.path().toStdString() + "/files.txt";
    WriteText(target, "old", true);
    for (const bool givenUpBeforeBegin : {true, false}) {
        SCOPED_TRACE(givenUpBeforeBegin ? "given up before Begin" : "given up before Commit");
        std::atomic<bool> givenUp = givenUpBeforeBegin;
        bool begun = false;
        bool committed = false;
        CAmStagedFile::Failure failure = CAmStagedFile::Failure::None;
        std::thread worker([&] {
            GivenUpRun::SetThreadTest([&givenUp] { return givenUp.load(); });
            CAmStagedFile staged;
            begun = staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::OwnListingOnly);
            if (begun) {
                EXPECT_TRUE(WriteAll(staged.Descriptor(), "new"));
                givenUp = true;
                committed = staged.Commit();
            }
            failure = staged.LastFailure();
        });
        worker.join();
        EXPECT_EQ(begun, !givenUpBeforeBegin);
        EXPECT_FALSE(committed);
        EXPECT_EQ(failure, CAmStagedFile::Failure::GivenUp);
        EXPECT_EQ(ReadText(target), "old");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("files.txt")});
    }
}

// The hidden name fits the file system's limit however long the target's name is.
TEST(StagedFile, NamesUpToTheFileSystemsLimitAreStaged) {
    for (const size_t length : {250u, 251u, 255u}) {
        SCOPED_TRACE(length);
        QTemporaryDir dir;
        const std::string name = std::string(length - 4, 'n') + ".txt";
        const std::string target = dir.path().toStdString() + "/" + name;
        WriteText(target, "old", false);
        CAmStagedFile staged;
        ASSERT_TRUE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks))
            << staged.ErrorText().toStdString();
        EXPECT_FALSE(staged.InPlace());
        ASSERT_TRUE(WriteAll(staged.Descriptor(), "new"));
        ASSERT_TRUE(staged.Commit()) << staged.ErrorText().toStdString();
        EXPECT_EQ(ReadText(target), "new");
        EXPECT_EQ(Names(dir.path()), QStringList{QString::fromStdString(name)});
    }
}

// A writer starting under a hidden name removes only what killed writers of the same target left: regular
// files of this user, or of the target's owner (whose owner root's listing takes), under a name the program
// made, never a user's file that merely looks alike, a link, a third user's file or a leftover of another
// target.
TEST(StagedFile, OnlyTheProgramsOwnLeftoversAreRemoved) {
    const StagingAbilities can = NamedStaging();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    WriteText(folder + "private.txt", "PRIVATE", false);
    const CAmStagingName out("out.txt");
    struct Case {
        std::string name;
        const char* what; // "file", "link" or "foreign"
        bool removed;
    };
    std::vector<Case> cases = {
        {".out.txt-backup.txt", "file", false},
        {".out.txt-Ab3dE9.txt", "file", false},
        {out.Make(), "file", true},
        {out.Make(), "link", false},
        {CAmStagingName("other.txt").Make(), "file", false},
    };
    const bool root = geteuid() == 0;
    if (root) {
        // out.txt is the second user's: a killed run of root's left its listing with that owner.
        WriteText(folder + "out.txt", "old", false);
        ASSERT_EQ(chown((folder + "out.txt").c_str(), 12345, 12345), 0);
        cases.push_back({out.Make(), "owner's", true});
        cases.push_back({out.Make(), "foreign", false});
    }
    for (const Case& c : cases) {
        const std::string path = folder + c.name;
        if (std::string(c.what) == "link") {
            ASSERT_EQ(symlink("private.txt", path.c_str()), 0);
            continue;
        }
        WriteText(path, "KEEP-ME", false);
        if (std::string(c.what) == "owner's") {
            ASSERT_EQ(chown(path.c_str(), 12345, 12345), 0);
        }
        if (std::string(c.what) == "foreign") {
            ASSERT_EQ(chown(path.c_str(), 23456, 23456), 0);
        }
    }
    CAmStagedFile staged;
    ASSERT_TRUE(
        staged.Begin(QString::fromStdString(folder + "out.txt"), CAmStagedFile::Mode::FollowLinks, can));
    ASSERT_TRUE(WriteAll(staged.Descriptor(), "listing"));
    ASSERT_TRUE(staged.Commit());
    for (const Case& c : cases) {
        struct stat st {};
        EXPECT_EQ(lstat((folder + c.name).c_str(), &st) == 0, !c.removed) << c.name;
        if (!c.removed) {
            EXPECT_EQ(ReadText(folder + c.name), std::string(c.what) == "link" ? "PRIVATE" : "KEEP-ME")
                << c.name;
        }
    }
    EXPECT_EQ(ReadText(folder + "private.txt"), "PRIVATE");
    EXPECT_EQ(ReadText(folder + "out.txt"), "listing");
}

// Between Begin and Commit the hidden name may be made to lead elsewhere (a folder that others may write):
// Commit then renames nothing, removes nothing that is not its own and fails.
TEST(StagedFile, CommitRenamesOnlyTheFileWritten) {
    struct Case {
        const char* what;
        bool link; // the hidden file replaced by a link to the private file, else by another file
    };
    const StagingAbilities can = NamedStaging();
    for (const Case& c : {Case{"link to a private file", true}, Case{"another file", false}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        WriteText(folder + "private.txt", "PRIVATE", false);
        WriteText(folder + "out.txt", "old", false);
        CAmStagedFile staged;
        ASSERT_TRUE(
            staged.Begin(QString::fromStdString(folder + "out.txt"), CAmStagedFile::Mode::FollowLinks, can));
        ASSERT_TRUE(WriteAll(staged.Descriptor(), "listing"));
        const std::string hidden = staged.HiddenPath().toStdString();
        ASSERT_EQ(unlink(hidden.c_str()), 0);
        if (c.link) {
            ASSERT_EQ(symlink((folder + "private.txt").c_str(), hidden.c_str()), 0);
        } else {
            WriteText(hidden, "THEIRS", false);
        }
        EXPECT_FALSE(staged.Commit());
        EXPECT_EQ(staged.LastFailure(), CAmStagedFile::Failure::Changed);
        struct stat st {};
        ASSERT_EQ(lstat((folder + "out.txt").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadText(folder + "out.txt"), "old");
        EXPECT_EQ(ReadText(folder + "private.txt"), "PRIVATE");
        // What stands under the hidden name now is not the writer's to remove.
        ASSERT_EQ(lstat(hidden.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
    }
}

// A FIFO or a character device is written into as a shell's ">" would: the reader gets the listing and the
// FIFO or device stays what it was, with nothing made beside it. (The device is a null device node of the
// test's own, never the system's.)
TEST(StagedFile, FifosAndDevicesAreWrittenInPlace) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const std::string fifo = folder + "out.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("out.csv", (folder + "link.csv").c_str()), 0);
    std::vector<std::string> targets = {fifo, folder + "link.csv"};
    QStringList names = {QStringLiteral("link.csv"), QStringLiteral("out.csv")};
    if (mknod((folder + "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        targets.push_back(folder + "null");
        names << QStringLiteral("null");
    }
    for (const std::string& given : targets) {
        SCOPED_TRACE(given);
        const bool isFifo = !given.ends_with("null");
        // Kept to let a reader go that still waits when nothing opened the FIFO (even one that lost its
        // name).
        const int kept = isFifo ? open(fifo.c_str(), O_PATH | O_CLOEXEC) : -1;
        std::string received;
        std::thread reader([&] {
            if (isFifo)
                received = ReadText(fifo);
        });
        struct stat before {};
        ASSERT_EQ(stat(given.c_str(), &before), 0);
        CAmStagedFile staged;
        const bool begun = staged.Begin(QString::fromStdString(given), CAmStagedFile::Mode::FollowLinks);
        if (begun) {
            EXPECT_TRUE(staged.InPlace());
            EXPECT_TRUE(WriteAll(staged.Descriptor(), "a;b\r\n"));
            EXPECT_TRUE(staged.Commit());
        } else {
            ADD_FAILURE() << staged.ErrorText().toStdString();
        }
        if (kept >= 0) {
            const int fd =
                open(("/proc/self/fd/" + std::to_string(kept)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
            close(kept);
        }
        reader.join();
        if (isFifo) {
            EXPECT_EQ(received, "a;b\r\n");
        }
        struct stat after {};
        ASSERT_EQ(stat(given.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    }
    names.sort();
    EXPECT_EQ(Names(dir.path()), names);
}

// Whether the listing mark could be set is known, so that a file system without extended attributes can
// be told apart; ramfs keeps none.
TEST(StagedFile, WhetherTheMarkWasSetIsKnown) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    {
        CAmStagedFile staged;
        ASSERT_TRUE(staged.Begin(dir.path() + QStringLiteral("/a.txt"), CAmStagedFile::Mode::FollowLinks));
        EXPECT_FALSE(staged.Marked());
    }
    const int probe = open((folder + "/probe").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool attributesHere = MarkAsListing(probe);
    close(probe);
    unlink((folder + "/probe").c_str());
    if (attributesHere) {
        CAmStagedFile staged;
        ASSERT_TRUE(
            staged.Begin(dir.path() + QStringLiteral("/_thisdir.txt"), CAmStagedFile::Mode::OwnListingOnly));
        EXPECT_TRUE(staged.Marked());
    }
    const std::string ramfs = folder + "/ramfs";
    ASSERT_EQ(mkdir(ramfs.c_str(), 0700), 0);
    if (mount("ramfs", ramfs.c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "ramfs cannot be mounted here";
    {
        CAmStagedFile staged;
        EXPECT_TRUE(staged.Begin(QString::fromStdString(ramfs + "/_thisdir.txt"),
                                 CAmStagedFile::Mode::OwnListingOnly));
        EXPECT_FALSE(staged.Marked());
        EXPECT_TRUE(staged.Commit());
    }
    umount(ramfs.c_str());
}

// A caller that finds the folder opened is not the one it meant gets nothing made, removed or written
// there, and is told so; the folder the caller means is written.
TEST(StagedFile, NothingIsMadeInAFolderTheCallerDoesNotMean) {
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/_thisdir.txt");
    for (const bool meant : {false, true}) {
        SCOPED_TRACE(meant);
        int asked = 0;
        CAmStagedFile staged;
        const bool begun =
            staged.Begin(target, CAmStagedFile::Mode::OwnListingOnly, {}, false, [&](int folderFd) {
                ++asked;
                struct stat opened {};
                struct stat folder {};
                return fstat(folderFd, &opened) == 0 && stat(QFile::encodeName(dir.path()), &folder) == 0 &&
                       opened.st_ino == folder.st_ino && meant;
            });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(begun, meant);
        if (!meant) {
            EXPECT_EQ(staged.LastFailure(), CAmStagedFile::Failure::FolderChanged);
            EXPECT_EQ(Names(dir.path()), QStringList());
            continue;
        }
        ASSERT_TRUE(WriteAll(staged.Descriptor(), "listing"));
        ASSERT_TRUE(staged.Commit());
        EXPECT_EQ(Names(dir.path()), QStringList{QStringLiteral("_thisdir.txt")});
    }
}
