// A new listing gets the mode and access list that the shell's ">" gives a new file in the same folder
// under the same umask: OUTPUT, and a listing in each folder. Where the folder has a default access list,
// ext4 applies it instead of the umask; on FUSE the kernel applies the umask first and the file system
// below the access list. Measured against bash's ">" beside the listing, on the test's own folder and on a
// FUSE mount (bindfs).
#include "tests/app/app_e2e_helpers.h"
#include "tests/app/traced_program_helpers.h"

#include "tests/support/fuse_mount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace {

constexpr uint32_t kStranger = 12345;

// One entry of an access list as the kernel keeps it in system.posix_acl_*.
struct Entry {
    uint16_t tag;
    uint16_t perm;
    uint32_t id;
} __attribute__((packed));
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = ~0u;

struct DefaultList {
    const char* what;
    std::vector<Entry> entries; // none: no default access list
};
const DefaultList kLists[] = {
    {"no default access list", {}},
    {"u::rw,g::r,o::r", {{kUserObj, 6, kNoId}, {kGroupObj, 4, kNoId}, {kOther, 4, kNoId}}},
    {"u::rwx,u:12345:rw,g::rx,m::rwx,o::rx",
     {{kUserObj, 7, kNoId},
      {kUser, 6, kStranger},
      {kGroupObj, 5, kNoId},
      {kMask, 7, kNoId},
      {kOther, 5, kNoId}}},
};

// Gives folder the default access list; false with errno where the file system keeps none.
bool SetDefaultList(const QString& folder, const std::vector<Entry>& entries) {
    if (entries.empty())
        return true;
    std::string value("\x02\0\0\0", 4);
    value.append(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(Entry));
    return setxattr(QFile::encodeName(folder).constData(), "system.posix_acl_default", value.data(),
                    value.size(), 0) == 0;
}

// The file's permissions and access list (empty where it has none).
struct Permissions {
    mode_t mode = 0;
    std::string accessList;
    bool operator==(const Permissions&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Permissions& p) {
    out << std::oct << p.mode << std::dec << " with an access list of " << p.accessList.size() << " bytes";
    return out;
}
Permissions PermissionsOf(const QString& path) {
    Permissions p;
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) == 0)
        p.mode = st.st_mode & 07777;
    char value[256];
    const ssize_t n =
        getxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", value, sizeof value);
    if (n > 0)
        p.accessList.assign(value, static_cast<size_t>(n));
    return p;
}

// In root (as seen through the place) and backing (the same folder as the file system below has it): for
// each umask and default access list, a listing into a new OUTPUT and a listing in each folder of a tree
// made there, each compared with a file that bash's ">" makes beside it under the same umask.
void ExpectWhatARedirectGives(const QString& root, const QString& backing) {
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    ASSERT_FALSE(bash.isEmpty());
    for (const char* mask : {"077", "022"})
        for (const DefaultList& list : kLists) {
            SCOPED_TRACE(std::string("umask ") + mask + ", " + list.what);
            const QString folder = root + QStringLiteral("/case");
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(folder));
            if (!SetDefaultList(backing + QStringLiteral("/case"), list.entries))
                GTEST_SKIP() << "the file system keeps no access lists: " << strerror(errno);
            // Made after the list was set, the tree's folders take it as their default too.
            WriteFile(folder + QStringLiteral("/tree/a.txt"), "a");
            const QString umask = QStringLiteral("umask %1; ").arg(QString::fromLatin1(mask));
            ASSERT_EQ(QProcess::execute(bash, {QStringLiteral("-c"),
                                               umask + QStringLiteral(R"(: > "$1"; : > "$2")"),
                                               QStringLiteral("bash"), folder + QStringLiteral("/shell.txt"),
                                               folder + QStringLiteral("/tree/shell.txt")}),
                      0);
            ProgramRunner runner;
            const QString program = runner.Program();
            runner.SetProgram(bash);
            const ProgramResult r = runner.Run(
                QStringList{QStringLiteral("-c"), umask + QStringLiteral(R"(exec "$0" "$@")"), program} +
                SteadyTextListing(folder + QStringLiteral("/tree"), folder + QStringLiteral("/out.txt")) +
                QStringList{QStringLiteral("-c"), QStringLiteral("1426=1")});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(PermissionsOf(folder + QStringLiteral("/out.txt")),
                      PermissionsOf(folder + QStringLiteral("/shell.txt")))
                << "OUTPUT";
            EXPECT_EQ(PermissionsOf(folder + QStringLiteral("/tree/_thisdir.txt")),
                      PermissionsOf(folder + QStringLiteral("/tree/shell.txt")))
                << "the listing in a folder";
        }
}

} // namespace

TEST(CommandLineNewFileMode, WhatARedirectGivesOnTheTestsOwnFolder) {
    const CTempFolder place;
    ExpectWhatARedirectGives(place.path(), place.path());
}

TEST(CommandLineNewFileMode, WhatARedirectGivesOnFuse) {
    const CTempFolder place;
    const CFuseMount fuse(place.filePath(QStringLiteral("source")), place.filePath(QStringLiteral("fuse")));
    if (!fuse.mounted)
        GTEST_SKIP() << fuse.why.toStdString();
    ExpectWhatARedirectGives(fuse.path, place.filePath(QStringLiteral("source")));
}
