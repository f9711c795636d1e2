/*
 * Empties a folder given by descriptor, depth first. Every name is resolved relative to the
 * descriptor of the folder being emptied. It keeps going past failures and reports only whether
 * every entry went.
 */
#include "platform/FolderRemoval.h"

#include "platform/DirectoryReader.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Names(int folderFd) {
    std::vector<std::string> names;
    CAmDirectoryReader reader;
    // Opening "." gives the reader its own descriptor and read position, leaving folderFd's
    // untouched.
    reader.Open(openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (CAmDirectoryReader::Entry entry; reader.Next(entry);) {
        const std::string name = entry.name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

} // namespace

bool RemoveFolderContents(int folderFd) {
    bool emptied = true;
    for (const std::string& name : Names(folderFd)) {
        struct stat st {};
        // An entry already gone (ENOENT) counts as removed.
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = emptied && errno == ENOENT;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            // The call is placed before emptied in the &&, so it still runs after an earlier
            // failure.
            emptied = (unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT) && emptied;
            continue;
        }
        // O_NOFOLLOW refuses a symbolic link put in the folder's place since the fstatat.
        const int sub = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            emptied = false;
            continue;
        }
        // Its result is not needed: a subfolder left non-empty makes the removal below fail, which
        // clears emptied.
        RemoveFolderContents(sub);
        close(sub);
        emptied = (unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && emptied;
    }
    return emptied;
}
