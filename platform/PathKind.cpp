#include "platform/PathKind.h"

#include "platform/FileNameCodec.h"
#include "platform/PosixFile.h"

#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// Links followed, as the kernel counts them, before a path is taken for none of /proc.
constexpr int kMaxLinks = 40;

bool OnProc(int folderFd) {
    struct statfs fs {};
    return fstatfs(folderFd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The folder part of path ("." for a bare name) and its last name.
void SplitLastName(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool PathExists(const QString& path) {
    struct stat st {};
    return StatLongPath(EncodeFileName(path), st);
}

bool IsFolderPath(const QString& path) {
    struct stat st {};
    return StatLongPath(EncodeFileName(path), st) && S_ISDIR(st.st_mode);
}

bool IsRegularFileEntry(const QString& path) {
    struct stat st {};
    return StatLongPath(EncodeFileName(path), st, false) && S_ISREG(st.st_mode);
}

bool IsSpecialFilePath(const QString& path) {
    struct stat st {};
    return StatLongPath(EncodeFileName(path), st) && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool IsProcPath(const QString& path) {
    std::string folderText;
    std::string name;
    SplitLastName(EncodeFileName(path), folderText, name);
    int folder = OpenLongPath(folderText + "/.", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Each link at the end is followed from its own folder, as the kernel's walk does.
    for (int links = 0; folder >= 0 && links <= kMaxLinks; ++links) {
        struct stat st {};
        if (OnProc(folder) || fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode))
            break;
        std::string text(PATH_MAX + 1, '\0');
        const ssize_t n = readlinkat(folder, name.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<size_t>(n) >= text.size())
            break;
        text.resize(static_cast<size_t>(n));
        SplitLastName(text, folderText, name);
        const int next = openat(text[0] == '/' ? AT_FDCWD : folder, (folderText + "/.").c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    const bool onProc = folder >= 0 && OnProc(folder);
    if (folder >= 0)
        close(folder);
    return onProc;
}
