#include "platform/StartFolder.h"

#include "platform/FileNameCodec.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_fd = -1;
std::string g_bytes; // the text, as file-name bytes
QString g_path;

} // namespace

namespace StartFolder {

bool Hold() {
    if (g_fd >= 0)
        return true;
    // The descriptor first: the text is taken after it, so it names the folder held (or, when the folder
    // moved meanwhile, the place where it was), and opens by the text never leave the folder held.
    const int fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char* text = getcwd(nullptr, 0);
    // Never $PWD, and never the root by its text (nothing can be put at its name).
    if (text && text[0] == '/' && text[1] != '\0') {
        g_bytes = text;
        g_path = DecodeFileName(text);
    }
    std::free(text);
    g_fd = fd;
    return true;
}

QString Absolute(const QString& path) {
    if (path.startsWith(u'/') || g_path.isEmpty())
        return path;
    return JoinPath(g_path, path);
}

bool Resolve(const std::string& path, int& folderFd, std::string& rest) {
    if (g_fd < 0 || g_bytes.empty() || path.compare(0, g_bytes.size(), g_bytes) != 0)
        return false;
    if (path.size() > g_bytes.size() && path[g_bytes.size()] != '/')
        return false; // "/a/bc" is not below "/a/b"
    const size_t start = path.find_first_not_of('/', g_bytes.size());
    rest = start == std::string::npos ? std::string(".") : path.substr(start);
    folderFd = g_fd;
    return true;
}

void ReleaseForTests() {
    if (g_fd >= 0)
        close(g_fd);
    g_fd = -1;
    g_bytes.clear();
    g_path.clear();
}

} // namespace StartFolder
