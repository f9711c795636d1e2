// The folder a run began in, held by its descriptor: paths at or below the text it was named by lead into
// it even after the folder has been moved aside and a link to another folder put at its name.
#include "platform/StartFolder.h"

#include "platform/PathKind.h"
#include "platform/PosixFile.h"
#include "tests/support/removed_tree.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteText(const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

std::string ReadThrough(int fd) {
    char buffer[64] = {};
    const ssize_t n = read(fd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Stands in the folder while alive, the test's own current folder given back after.
class StandIn {
public:
    explicit StandIn(const std::string& folder) : m_back(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~StandIn() {
        StartFolder::ReleaseForTests();
        EXPECT_EQ(fchdir(m_back), 0);
        close(m_back);
    }

private:
    int m_back;
};

} // namespace

TEST(StartFolder, PathsBelowItsNameLeadIntoTheFolderHeldAfterALinkTookTheName) {
    CTempFolder base;
    ASSERT_TRUE(base.isValid());
    // As the kernel names it: the temporary folder may be reached through links.
    char* real = realpath(QFile::encodeName(base.path()).constData(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string root = real;
    free(real);
    const std::string work = root + "/work";
    const std::string other = root + "/other";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    WriteText(work + "/f.txt", "held");
    WriteText(other + "/f.txt", "other");
    StandIn standing(work);
    ASSERT_TRUE(StartFolder::Hold());
    EXPECT_EQ(StartFolder::Absolute(QStringLiteral("f.txt")), QString::fromStdString(work + "/f.txt"));
    EXPECT_EQ(StartFolder::Absolute(QStringLiteral("/etc")), QStringLiteral("/etc"));

    ASSERT_EQ(rename(work.c_str(), (work + ".moved").c_str()), 0);
    ASSERT_EQ(symlink("other", work.c_str()), 0);

    const struct {
        const char* what;
        std::string path;
    } below[] = {{"a file", work + "/f.txt"},
                 {"the folder itself, then a file", work + "/./f.txt"},
                 {"past its parent and back", work + "/../work.moved/f.txt"}};
    for (const auto& c : below) {
        SCOPED_TRACE(c.what);
        const int fd = OpenLongPath(c.path, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ReadThrough(fd), "held");
        close(fd);
    }
    // The folder itself, by lstat too: the folder held, not the link at its name.
    struct stat named {};
    struct stat held {};
    ASSERT_TRUE(StatLongPath(work, named, false));
    ASSERT_EQ(stat((work + ".moved").c_str(), &held), 0);
    EXPECT_TRUE(S_ISDIR(named.st_mode));
    EXPECT_TRUE(SameObject(named, held));
    EXPECT_TRUE(IsFolderPath(QString::fromStdString(work)));
    // A name that only begins like it is walked as its text says.
    WriteText(root + "/work-not-below.txt", "beside");
    const int beside = OpenLongPath(root + "/work-not-below.txt", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(beside, 0);
    EXPECT_EQ(ReadThrough(beside), "beside");
    close(beside);
    // The kernel's name of a descriptor is its place now.
    const int dir = OpenLongPath(work, O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(DescriptorPath(dir), work + ".moved");
    close(dir);
}
