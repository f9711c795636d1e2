#include "platform/DirectoryReader.h"
#include "tests/support/tool_helpers.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> ReadAll(const QString& folder, int* error) {
    std::vector<std::string> names;
    CAmDirectoryReader reader;
    reader.Open(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    CAmDirectoryReader::Entry entry;
    while (reader.Next(entry))
        names.emplace_back(entry.name);
    *error = errno;
    return names;
}

} // namespace

// Every entry, the dots included, in the order readdir gives them (ls -f lists in that order), also
// when the names fill the reader's buffer several times over.
TEST(DirectoryReader, ReadsEveryEntryInTheKernelsOrder) {
    for (const int files : {0, 3, 2500}) {
        SCOPED_TRACE(files);
        CTestFolder folder;
        for (int i = 0; i < files; ++i)
            WriteAllBytes(folder.File(QStringLiteral("a-rather-long-file-name-to-fill-buffers-%1").arg(i)),
                          "x");
        int error = -1;
        const std::vector<std::string> names = ReadAll(folder.Path(), &error);
        EXPECT_EQ(error, 0);
        std::vector<std::string> expected;
        for (const QByteArray& line :
             RunTool(QStringLiteral("ls"), {QStringLiteral("-f"), folder.Path()}).split('\n')) {
            if (!line.isEmpty())
                expected.push_back(line.toStdString());
        }
        EXPECT_EQ(names.size(), static_cast<size_t>(files) + 2);
        EXPECT_EQ(names, expected);
    }
}

// A descriptor that is no folder ends the reading at once with the kernel's errno; a reader handed on
// reads on from where the first stopped.
TEST(DirectoryReader, ErrorsAndHandingOn) {
    CTestFolder folder;
    WriteAllBytes(folder.File(QStringLiteral("file")), "x");
    CAmDirectoryReader onFile;
    onFile.Open(
        open(QFile::encodeName(folder.File(QStringLiteral("file"))).constData(), O_RDONLY | O_CLOEXEC));
    CAmDirectoryReader::Entry entry;
    EXPECT_FALSE(onFile.Next(entry));
    EXPECT_EQ(errno, ENOTDIR);

    CAmDirectoryReader first;
    first.Open(open(QFile::encodeName(folder.Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(first.Next(entry));
    std::vector<std::string> names{entry.name};
    CAmDirectoryReader second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    while (second.Next(entry))
        names.emplace_back(entry.name);
    EXPECT_EQ(names.size(), 3u);
    const int fd = second.Release();
    EXPECT_GE(fd, 0);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(close(fd), 0); // still open: Release left it to the caller
}
