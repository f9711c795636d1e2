// Opening paths longer than PATH_MAX, checked against what the same open does relative to the folder.
#include "platform/PosixFile.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// root/d/d/... depth folders deep, with "file" (holding "bottom") and a link "up" to the folder above
// at the bottom; the bottom folder's path.
std::string MakeChain(const std::string& root, int depth) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = root;
    for (int i = 0; fd >= 0 && i < depth; ++i) {
        const int below =
            mkdirat(fd, "d", 0755) == 0 ? openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        close(fd);
        fd = below;
        path += "/d";
    }
    if (fd < 0)
        return {};
    const int file = openat(fd, "file", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool made = file >= 0 && write(file, "bottom", 6) == 6 && symlinkat("..", fd, "up") == 0;
    if (file >= 0)
        close(file);
    close(fd);
    return made ? path : std::string();
}

std::string ReadAll(int fd) {
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

} // namespace

TEST(LongPathOpen, OpensWhatTheFolderHoldsAndFailsWithItsReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    dir.setAutoRemove(false); // past PATH_MAX: rm walks it relative to each folder
    struct Remove {
        QString path;
        ~Remove() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path}); }
    } remove{dir.path()};
    const std::string bottom = MakeChain(dir.path().toStdString(), 3000); // about 6,000 bytes
    ASSERT_FALSE(bottom.empty());
    ASSERT_GT(bottom.size(), size_t{PATH_MAX});
    struct stat folder {};
    ASSERT_TRUE(StatLongPath(bottom, folder));
    ASSERT_TRUE(S_ISDIR(folder.st_mode));

    // A place on the way past PATH_MAX, and one before it, each at a separator.
    const size_t far = bottom.find('/', PATH_MAX + 100);
    const size_t near = bottom.find('/', 3000);
    const struct {
        const char* name;
        std::string path;
        int flags;
        int error;         // 0: opens
        bool bottomFolder; // the descriptor is the bottom folder's
    } cases[] = {
        {"file", bottom + "/file", O_RDONLY | O_CLOEXEC, 0, false},
        {"folder with a separator at the end", bottom + "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, true},
        {"doubled separators", bottom.substr(0, far) + "/" + bottom.substr(far) + "//file",
         O_RDONLY | O_CLOEXEC, 0, false},
        {"through a link", bottom + "/up/d/file", O_RDONLY | O_CLOEXEC, 0, false},
        {"final link not followed", bottom + "/up", O_RDONLY | O_NOFOLLOW | O_CLOEXEC, ELOOP, false},
        {"missing file", bottom + "/none", O_RDONLY | O_CLOEXEC, ENOENT, false},
        {"missing folder on the way", bottom.substr(0, near) + "/x" + bottom.substr(near) + "/file",
         O_RDONLY | O_CLOEXEC, ENOENT, false},
        {"file as a folder", bottom + "/file/d", O_RDONLY | O_CLOEXEC, ENOTDIR, false},
        {"name longer than a path", bottom + "/" + std::string(PATH_MAX, 'n'), O_RDONLY | O_CLOEXEC,
         ENAMETOOLONG, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        const int fd = OpenLongPath(c.path, c.flags);
        if (c.error != 0) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            if (fd >= 0)
                close(fd);
            continue;
        }
        ASSERT_GE(fd, 0) << errno;
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        if (c.bottomFolder)
            EXPECT_TRUE(st.st_dev == folder.st_dev && st.st_ino == folder.st_ino);
        else
            EXPECT_EQ(ReadAll(fd), "bottom");
        close(fd);
    }
    // A new file at the bottom, created through the long path.
    const int made = OpenLongPath(bottom + "/new", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(made, 0);
    struct stat created {};
    EXPECT_EQ(fstat(made, &created), 0);
    EXPECT_EQ(created.st_mode & 0777, 0600u);
    close(made);
    EXPECT_TRUE(StatLongPath(bottom + "/new", created));
}
