/*
 * Classifies what a path names by encoding it to bytes and asking the kernel through the long-path
 * helpers.
 */
#include "platform/PathKind.h"

#include "platform/FileNameCodec.h"
#include "platform/OutputTarget.h"
#include "platform/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsFolderPath(const QString& path) {
    struct stat st {};
    return StatLongPath(EncodeFileName(path), st) && S_ISDIR(st.st_mode);
}

bool IsSpecialFilePath(const QString& path) {
    struct stat st {};
    return StatLongPath(EncodeFileName(path), st) && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool IsProcPath(const QString& path) {
    std::string folder;
    std::string name;
    SplitLastName(EncodeFileName(path), folder, name);
    // FollowEndLinks takes over the folder descriptor; where the folder cannot be opened it gets
    // -1, and onProc stays false.
    const CAmLinkEnd end =
        FollowEndLinks(OpenLongPath(folder + "/.", O_PATH | O_DIRECTORY | O_CLOEXEC), folder, name);
    if (end.folderFd >= 0)
        close(end.folderFd);
    return end.onProc;
}
