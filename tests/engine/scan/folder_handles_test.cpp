#include "engine/scan/FolderHandles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

class FolderHandlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/am-handles-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The inode of an open folder, to tell which folder a descriptor reached.
    static ino_t InodeOf(int fd) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? st.st_ino : 0;
    }
    static size_t OpenDescriptors() {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    }

    std::string m_root;
};

} // namespace

// A subfolder of a held folder is opened through the parent's descriptor: it is found after the path
// that led to the parent has gone (the whole path would no longer reach it).
TEST_F(FolderHandlesTest, OpensBelowAHeldParentThroughItsDescriptor) {
    fs::create_directories(m_root + "/a/b");
    struct stat expected {};
    ASSERT_EQ(stat((m_root + "/a/b").c_str(), &expected), 0);

    CAmFolderHandles handles;
    const int a = handles.Open(m_root + "/a", kFlags);
    ASSERT_GE(a, 0);
    handles.Keep(m_root + "/a", a);
    fs::rename(m_root + "/a", m_root + "/moved");

    const int held = handles.Open(m_root + "/a/b", kFlags);
    ASSERT_GE(held, 0) << "errno " << errno;
    EXPECT_EQ(InodeOf(held), expected.st_ino);
    close(held);

    // Without the parent held, the old path leads nowhere, with errno as a plain open sets it.
    CAmFolderHandles fresh;
    EXPECT_EQ(fresh.Open(m_root + "/a/b", kFlags), -1);
    EXPECT_EQ(errno, ENOENT);
}

// Beyond its capacity the oldest descriptor goes (its subfolders are then opened by their whole path),
// and every descriptor it holds is closed with it.
TEST_F(FolderHandlesTest, DropsTheOldestAndClosesWhatItHolds) {
    for (const char* name : {"/x/sub", "/y", "/z"})
        fs::create_directories(m_root + name);
    const size_t before = OpenDescriptors();
    {
        CAmFolderHandles handles(2);
        for (const char* name : {"/x", "/y", "/z"}) {
            const int fd = handles.Open(m_root + name, kFlags);
            ASSERT_GE(fd, 0) << name;
            handles.Keep(m_root + name, fd);
        }
        EXPECT_EQ(OpenDescriptors(), before + 2);
        fs::rename(m_root + "/x", m_root + "/x2");
        EXPECT_EQ(handles.Open(m_root + "/x/sub", kFlags), -1); // /x was dropped: opened by its path
        EXPECT_EQ(errno, ENOENT);
        const int sub = handles.Open(m_root + "/x2/sub", kFlags);
        ASSERT_GE(sub, 0);
        handles.Keep(m_root + "/x2/sub", sub);
        EXPECT_EQ(OpenDescriptors(), before + 2);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// Names a parent's descriptor must not resolve: a failed open keeps its errno, and "." and ".." go by the
// whole path.
TEST_F(FolderHandlesTest, FailuresKeepTheirReason) {
    fs::create_directories(m_root + "/p");
    {
        const int f = open((m_root + "/p/file").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(f, 0);
        close(f);
    }
    CAmFolderHandles handles;
    const int p = handles.Open(m_root + "/p", kFlags);
    ASSERT_GE(p, 0);
    handles.Keep(m_root + "/p", p);
    struct Case {
        const char* name;
        int result; // 0: opens, else the errno
    } const cases[] = {{"/p/missing", ENOENT}, {"/p/file", ENOTDIR}, {"/p/.", 0}, {"/p/..", 0}};
    for (const Case& c : cases) {
        errno = 0;
        const int fd = handles.Open(m_root + c.name, kFlags);
        if (c.result == 0) {
            EXPECT_GE(fd, 0) << c.name;
            if (fd >= 0)
                close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.name;
            EXPECT_EQ(errno, c.result) << c.name;
        }
    }
}
