#pragma once

#include "platform/StagingFailure.h"

#include <string>
#include <sys/stat.h>

// What a shell's ">" writes for a path, opened as ">" opens it (write only, O_CREAT's checks included)
// but not emptied: every question is the kernel's. The path's folder is opened by the kernel and the last
// name is looked at within it, never followed by its text. A last name that is a link is opened by the
// kernel's own walk, which applies fs.protected_symlinks and its count of links; where the link leads to
// nothing, the kernel's O_CREAT makes the file through it, as ">" does, and it is written in place. A
// FIFO waits for its reader, as ">" does, until the process is asked to stop. A path at or below the start
// folder's text is walked from its descriptor (StartFolder.h).
class CAmOutputTarget {
public:
    CAmOutputTarget() = default;
    ~CAmOutputTarget();
    CAmOutputTarget(const CAmOutputTarget&) = delete;
    CAmOutputTarget& operator=(const CAmOutputTarget&) = delete;

    // False with LastFailure() and Error() set.
    bool Open(const std::string& path);

    // The folder that holds Name() (an O_PATH descriptor kept by this object), -1 where the place of the
    // file is not known: it can then only be written in place.
    int Folder() const { return m_folderFd; }
    const std::string& Name() const { return m_name; }
    // The folder's path: the given path's, or for a file reached through links the folder of their end.
    const std::string& FolderPath() const { return m_folderPath; }
    // Folder() and Name() are those of the end of links at the path's end, not of the path itself.
    bool ThroughLinks() const { return m_bThroughLinks; }
    // Something stands there: Descriptor() has it open write-only and Stat() tells what it is. The
    // descriptor stays open while this object lives, so that the file it names cannot be mistaken.
    bool Exists() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    const struct stat& Stat() const { return m_stat; }
    // Hand the descriptor, or the folder's, over to the caller, who closes it.
    int TakeDescriptor();
    int TakeFolder();

    StagingFailure LastFailure() const { return m_failure; }
    int Error() const { return m_error; }

    // Tests: called between the look at an existing last name and its open.
    static void SetBetweenLooksForTests(void (*hook)());

private:
    bool Fail(StagingFailure failure, int error);
    void Reset();
    bool OpenLastName(int flags, const struct stat& expected);
    bool OpenThroughLink();
    bool OpenAsTheShellDoes();
    void LocateEndOfLinks();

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
