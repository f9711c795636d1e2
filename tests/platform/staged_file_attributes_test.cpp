// What a listing carries besides its data: what the file it replaces has at the moment of the exchange (the
// owner may change it during the run), or what a new file of this user's gets where it takes a free name; a
// listing in a folder keeps its mark whatever it is given.
#include "platform/ListingMark.h"
#include "platform/StagedFile.h"
#include "tests/support/named_staging.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t kStranger = 12345;
constexpr char kAccessList[] = "system.posix_acl_access";

void WriteText(const std::string& path, const std::string& text, mode_t mode) {
    WriteAllBytes(QString::fromStdString(path), QByteArray::fromStdString(text));
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

std::string ReadText(const std::string& path) {
    return ReadAllBytes(QString::fromStdString(path)).toStdString();
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// An access list of the kernel's form: the owner, one more user, the group, the mask and others.
std::string AccessList(unsigned user, unsigned stranger, unsigned group, unsigned mask, unsigned others) {
    struct Entry {
        uint16_t tag;
        uint16_t perm;
        uint32_t id;
    } __attribute__((packed));
    const Entry entries[] = {{0x01, static_cast<uint16_t>(user), ~0u},
                             {0x02, static_cast<uint16_t>(stranger), kStranger},
                             {0x04, static_cast<uint16_t>(group), ~0u},
                             {0x10, static_cast<uint16_t>(mask), ~0u},
                             {0x20, static_cast<uint16_t>(others), ~0u}};
    std::string acl("\x02\0\0\0", 4);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

// Mode and every extended attribute of the file (its access list among them).
struct Look {
    mode_t mode = 0;
    std::map<std::string, std::string> attributes;
    bool operator==(const Look& other) const { return mode == other.mode && attributes == other.attributes; }
};

Look LookAt(const std::string& path) {
    Look look;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return look;
    look.mode = st.st_mode & 07777;
    std::vector<char> names(65536);
    const ssize_t n = llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < n;) {
        const std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        std::vector<char> value(65536);
        const ssize_t got = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0)
            look.attributes[name] = std::string(value.data(), static_cast<size_t>(got));
    }
    return look;
}

std::ostream& operator<<(std::ostream& out, const Look& look) {
    out << "mode " << std::oct << look.mode << std::dec << ",";
    for (const auto& [name, value] : look.attributes)
        out << ' ' << name << '(' << value.size() << " bytes)";
    return out;
}

} // namespace

// The owner narrows OUTPUT, or changes its notes, while the listing is written: the listing gets what OUTPUT
// has when it is replaced, as ">" writing into that very file would leave it.
TEST(StagedFileAttributes, TheListingTakesWhatOutputHasWhenItIsReplaced) {
    struct Case {
        const char* what;
        void (*act)(const std::string& target);
    };
    const Case cases[] = {
        {"chmod 600", [](const std::string& target) { chmod(target.c_str(), 0600); }},
        {"the other user's entry of the access list removed",
         [](const std::string& target) {
             const std::string acl = AccessList(6, 0, 4, 4, 4);
             setxattr(target.c_str(), kAccessList, acl.data(), acl.size(), 0);
         }},
        {"a note added",
         [](const std::string& target) { setxattr(target.c_str(), "user.note", "new", 3, 0); }},
        {"the note removed", [](const std::string& target) { removexattr(target.c_str(), "user.old"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool named : {false, true}) {
            SCOPED_TRACE(StagingWhat(named));
            QTemporaryDir dir;
            const std::string target = dir.path().toStdString() + "/out.txt";
            WriteText(target, "old", 0644);
            const std::string wide = AccessList(6, 4, 4, 4, 4);
            if (setxattr(target.c_str(), kAccessList, wide.data(), wide.size(), 0) != 0 ||
                setxattr(target.c_str(), "user.old", "old", 3, 0) != 0)
                GTEST_SKIP() << "the test folder keeps no access lists or notes: " << strerror(errno);
            const ino_t before = Inode(target);
            CAmStagedFile staged;
            ASSERT_TRUE(staged.Begin(QString::fromStdString(target), CAmStagedFile::Mode::FollowLinks,
                                     NamedStaging(named)))
                << staged.ErrorText().toStdString();
            ASSERT_EQ(write(staged.Descriptor(), "listing", 7), 7);
            c.act(target);
            const Look atTheEnd = LookAt(target);
            ASSERT_TRUE(staged.Commit()) << staged.ErrorText().toStdString();
            EXPECT_NE(Inode(target), before) << "written into, not replaced";
            EXPECT_EQ(ReadText(target), "listing");
            EXPECT_EQ(LookAt(target), atTheEnd);
        }
    }
}

// A listing in a folder whose old listing is removed during the run takes the free name with its mark, so
// that the next run replaces it again.
TEST(StagedFileAttributes, AFolderListingAtAFreedNameKeepsItsMark) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(StagingWhat(named));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("_thisdir.txt"));
        const std::string path = target.toStdString();
        for (const char* text : {"first", "second", "third"}) {
            SCOPED_TRACE(text);
            CAmStagedFile staged;
            ASSERT_TRUE(staged.Begin(target, CAmStagedFile::Mode::OwnListingOnly, NamedStaging(named)))
                << staged.ErrorText().toStdString();
            if (!staged.Marked())
                GTEST_SKIP() << "the test folder keeps no extended attributes";
            ASSERT_EQ(write(staged.Descriptor(), text, strlen(text)), static_cast<ssize_t>(strlen(text)));
            // The second run's old listing goes while it writes.
            if (std::string(text) == "second") {
                ASSERT_EQ(unlink(path.c_str()), 0);
            }
            ASSERT_TRUE(staged.Commit()) << staged.ErrorText().toStdString();
            EXPECT_EQ(ReadText(path), text);
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(IsMarkedListing(fd));
            close(fd);
        }
    }
}
