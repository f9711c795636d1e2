#pragma once

#include "platform/StagingFailure.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>

// What a shell's ">" writes for a path, opened as ">" opens it (write only, with the checks O_CREAT makes of
// an existing file in a sticky folder) but not emptied. The path's folder is opened by the kernel and the
// last name is looked at within it (O_PATH), never followed by its text; a name that is no link is opened
// through that look, and refused (Changed) where the name no longer leads to it then. A last name that is a
// link is looked at (O_PATH) by the kernel's own walk, which applies fs.protected_symlinks and its count of
// links; the walk of the links' texts then finds the folder it ends in, and only where the name there is the
// very object looked at, and the sticky-folder rule of that folder lets ">" open it, is that object opened,
// through the look. There, what the rule refuses is never opened for writing; where the end cannot be found
// so (its owner moved it or changed a link on the way meanwhile), it is refused (LinkEndMoved). A
// descriptor's link under /proc
// (/dev/stdout) has no folder to judge and is opened through the look as it stands. Where a link leads to
// nothing, the kernel's O_CREAT makes the file through it, as ">" does, and it is written in place. A FIFO
// waits for its reader, as ">" does, until the process is asked to stop (at the end of links, tried again
// through the same look). A path at or below the start folder's text is walked from its descriptor
// (StartFolder.h). Limit: the end is judged once, just before it is opened; what its owner changes after that
// (a rename, the folder's mode) is not seen.
class CAmOutputTarget {
public:
    CAmOutputTarget() = default;
    ~CAmOutputTarget() { Reset(); }
    CAmOutputTarget(const CAmOutputTarget&) = delete;
    CAmOutputTarget& operator=(const CAmOutputTarget&) = delete;

    // False with LastFailure() and Error() set. betweenLooks (tests) is called between the look at an
    // existing last name and its open.
    bool Open(const std::string& path, void (*betweenLooks)() = nullptr);

    // The folder (O_PATH) that holds Name(), at FolderPath(); -1 where the place of the file is not known (it
    // can then only be written in place). ThroughLinks: they are those of the end of the path's links, where
    // the name was found to hold the file opened.
    int TakeFolder() { return std::exchange(m_folderFd, -1); }
    const std::string& Name() const { return m_name; }
    const std::string& FolderPath() const { return m_folderPath; }
    bool ThroughLinks() const { return m_bThroughLinks; }
    // Something stands there, open write-only (kept open so that the file it names cannot be mistaken).
    bool Exists() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    int TakeDescriptor() { return std::exchange(m_fd, -1); }

    StagingFailure LastFailure() const { return m_failure; }
    int Error() const { return m_error; }

private:
    bool Fail(StagingFailure why, int error);
    void Reset();
    bool OpenLastName(int look, const struct stat& expected);
    bool OpenThroughLink();
    bool OpenWaitingForReader(const std::function<int()>& openIt, const struct stat& expected);
    bool OpenAsTheShellDoes();
    bool LocateEndOfLinks(const struct stat& looked);

    std::string m_path;
    int m_folderFd = -1;
    std::string m_name;
    std::string m_folderPath;
    int m_fd = -1;
    struct stat m_stat {};
    bool m_bThroughLinks = false;
    StagingFailure m_failure = StagingFailure::None;
    int m_error = 0;
};

// The end of the links at the end of a path, each followed by its text from its own folder as the kernel's
// walk does, up to a name that is no link or a folder of /proc (whose links only name what a process has
// open). folderFd (O_PATH, the caller's to close) is -1 where the end cannot be reached.
struct CAmLinkEnd {
    int folderFd = -1;
    std::string folderPath;
    std::string name;
    int links = 0;
    bool onProc = false;
};
// Takes over folderFd, the folder of name.
CAmLinkEnd FollowEndLinks(int folderFd, std::string folderPath, std::string name);
// The folder part of path ("." for a bare name, "/" for a name in the root) and its last name.
void SplitLastName(const std::string& path, std::string& folder, std::string& name);
