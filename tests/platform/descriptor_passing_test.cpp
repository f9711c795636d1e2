/*
 * Tests for SendDescriptor and ReceiveDescriptor over a Unix socket pair. A descriptor travels
 * with a text, and each message is read whole and on its own. The descriptor received refers to
 * the same file and has close-on-exec set. Texts longer than kMaxDescriptorText are refused, and a
 * message cut short by a closed socket yields -1.
 */
#include "platform/DescriptorPassing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DescriptorPassing : public ::testing::Test {
protected:
    // A stream socket keeps no message boundaries, so the two functions must keep them themselves.
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_pair), 0); }
    void TearDown() override {
        for (int fd : m_pair)
            if (fd >= 0)
                close(fd);
    }
    // -1 marks an end that is already closed, so TearDown skips it.
    int m_pair[2] = {-1, -1};
};

// The descriptor received refers to the file sent.
bool SameFile(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    // The same device and inode means the same file.
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TEST_F(DescriptorPassing, TextsTravelWithTheDescriptorOneMessageAtATime) {
    const int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // Texts of length zero, short, long and exactly the maximum.
    const std::string texts[] = {"", "/tmp/ambrelon-x/mediainfo.tif", std::string(300, 'a'),
                                 std::string(kMaxDescriptorText, 'z')};
    // All messages are sent before the first is read: each read takes its own message and no more.
    for (const std::string& text : texts)
        ASSERT_TRUE(SendDescriptor(m_pair[0], file, text)) << text.size();
    for (const std::string& text : texts) {
        std::string received = "left over";
        const int fd = ReceiveDescriptor(m_pair[1], &received);
        ASSERT_GE(fd, 0) << text.size();
        EXPECT_TRUE(SameFile(fd, file));
        EXPECT_EQ(received, text);
        // The received descriptor has close-on-exec set.
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        close(fd);
    }
    close(file);
}

TEST_F(DescriptorPassing, RefusesTooLongTextsAndEndsWithTheSocket) {
    const int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    EXPECT_FALSE(SendDescriptor(m_pair[0], file, std::string(kMaxDescriptorText + 1, 'x')));
    // A message cut short by the closing socket is no message.
    const char partial[] = {10, 0, 'a', 'b'};
    ASSERT_EQ(write(m_pair[0], partial, sizeof partial), static_cast<ssize_t>(sizeof partial));
    close(m_pair[0]);
    m_pair[0] = -1;
    EXPECT_EQ(ReceiveDescriptor(m_pair[1]), -1);
    // A second read after the end also gives -1.
    EXPECT_EQ(ReceiveDescriptor(m_pair[1]), -1);
    close(file);
}

} // namespace
