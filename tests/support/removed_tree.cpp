/*
 * Removes whole folder trees and provides a self-removing temporary folder for tests. RemoveTree
 * handles the top path with ordinary path calls, then hands an open descriptor to Empty. Empty
 * works only through *at calls relative to that descriptor, so no full path is built for a system
 * call, and it recurses into each subfolder before removing it. CTempFolder takes a
 * QTemporaryDir's folder and stops QTemporaryDir from deleting it. The destructor removes it with
 * RemoveTree and records a non-fatal gtest failure when removal fails.
 */
#include "tests/support/removed_tree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns false so that callers can write `ok || Fail(...)`, and fills "path: step: strerror" only
// when error is given. errno must still hold the failing call's value when this runs.
bool Fail(std::string* error, const std::string& path, const char* step) {
    if (error)
        *error = path + ": " + step + ": " + std::strerror(errno);
    return false;
}

// The names in the folder open at fd, without "." and "..". fd stays open.
bool ReadNames(int fd, const std::string& path, std::vector<std::string>& names, std::string* error) {
    // closedir also closes the descriptor handed to fdopendir, so a duplicate is handed over and
    // the caller's fd stays usable.
    const int copy = dup(fd);
    if (copy < 0)
        return Fail(error, path, "dup");
    DIR* dir = fdopendir(copy);
    if (!dir) {
        close(copy);
        return Fail(error, path, "fdopendir");
    }
    // readdir returns null both at the end and on error; errno is reset before each call so that
    // only a real error leaves it non-zero.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    // closedir may change errno, so the readdir value is saved and put back before Fail formats
    // it.
    const int readError = errno;
    closedir(dir);
    errno = readError;
    return readError == 0 || Fail(error, path, "readdir");
}

// Empties the folder open at fd (the owner may read, write and search it).
bool Empty(int fd, const std::string& path, std::string* error) {
    std::vector<std::string> names;
    if (!ReadNames(fd, path, names, error))
        return false;
    for (const std::string& name : names) {
        const std::string child = path + "/" + name;
        struct stat st {};
        // With AT_SYMLINK_NOFOLLOW, a link to a folder is seen as a link and unlinked, never
        // entered.
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Fail(error, child, "fstatat");
        if (!S_ISDIR(st.st_mode)) {
            if (unlinkat(fd, name.c_str(), 0) != 0)
                return Fail(error, child, "unlinkat");
            continue;
        }
        // Owner rwx is added while the other bits are kept, so a folder with mode 0000 becomes
        // 0700 and can be listed and emptied.
        if (fchmodat(fd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0) != 0)
            return Fail(error, child, "fchmodat");
        const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            return Fail(error, child, "openat");
        // The child descriptor is closed before any early return, so a failure deep in the tree
        // leaves no descriptor open at this level.
        const bool emptied = Empty(sub, child, error);
        close(sub);
        if (!emptied)
            return false;
        if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
            return Fail(error, child, "rmdir");
    }
    return true;
}

} // namespace

bool RemoveTree(const std::string& path, std::string* error) {
    struct stat st {};
    // A missing path counts as success, because nothing is left to remove.
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || Fail(error, path, "lstat");
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0 || Fail(error, path, "unlink");
    if (chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
        return Fail(error, path, "chmod");
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, path, "open");
    const bool emptied = Empty(fd, path, error);
    close(fd);
    // rmdir runs only after Empty succeeded; otherwise Empty has already filled error.
    return emptied && (rmdir(path.c_str()) == 0 || Fail(error, path, "rmdir"));
}

namespace {

// Returns an empty path when creation failed, which isValid reports as invalid. Otherwise it turns
// auto-removal off, so QTemporaryDir's destructor at the end of the constructor leaves the folder
// in place.
QString Kept(QTemporaryDir& dir) {
    if (!dir.isValid())
        return QString();
    dir.setAutoRemove(false);
    return dir.path();
}

} // namespace

CTempFolder::CTempFolder() {
    QTemporaryDir dir;
    m_path = Kept(dir);
}

CTempFolder::CTempFolder(const QString& templatePath) {
    QTemporaryDir dir(templatePath);
    m_path = Kept(dir);
}

CTempFolder::~CTempFolder() {
    std::string error;
    if (isValid() && !RemoveTree(QFile::encodeName(m_path).toStdString(), &error))
        ADD_FAILURE() << "cannot remove the test's temporary folder: " << error;
}
