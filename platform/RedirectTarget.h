#pragma once

#include "platform/WritePlace.h"

#include <string>
#include <sys/stat.h>

// What a shell's ">" would write for a path, found and opened as the shell's open would (write only,
// O_CREAT's checks included) but neither created nor emptied: the kernel answers every question. An
// O_PATH open of the path says whether something stands there and whether the links to it are followed
// for this user; the write-only open of what stands there says whether it may be written (a read-only
// file, a socket, a file that fs.protected_regular guards are refused as ">" refuses them). A FIFO
// waits for its reader, as ">" does, until the process is asked to stop.
class CAmRedirectTarget {
public:
    enum class Failure {
        None,
        FolderMissing, // a folder on the way is missing: Error() tells how
        IsFolder,      // the path names a folder (EISDIR)
        LinkRefused,   // a link at the end of the path that the kernel does not follow for this user
        Changed,       // what stands there changed while it was looked at
        Stopped,       // the process was asked to stop while a FIFO waited for its reader (EINTR)
        System,        // the kernel refused: Error() holds its errno
    };

    CAmRedirectTarget() = default;
    ~CAmRedirectTarget();
    CAmRedirectTarget(const CAmRedirectTarget&) = delete;
    CAmRedirectTarget& operator=(const CAmRedirectTarget&) = delete;

    // False with LastFailure() and Error() set.
    bool Open(const std::string& path);

    // Where the file is or would be created; unknown (no folder) when the kernel followed a link of /proc
    // to an open file: such a file can only be written in place.
    bool PlaceKnown() const { return m_bPlaceKnown; }
    CAmWritePlace& Place() { return m_place; }
    const CAmWritePlace& Place() const { return m_place; }
    // Something stands at the place: Descriptor() has it open write-only and Stat() tells what it is.
    bool Exists() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    const struct stat& Stat() const { return m_stat; }
    // Hands the descriptor over to the caller, who closes it.
    int TakeDescriptor();

    Failure LastFailure() const { return m_failure; }
    int Error() const { return m_error; }

private:
    bool Fail(Failure failure, int error);
    bool OpenExisting(const std::string& path, const struct stat& walked);

    CAmWritePlace m_place;
    int m_fd = -1;
    bool m_bPlaceKnown = false;
    struct stat m_stat {};
    Failure m_failure = Failure::None;
    int m_error = 0;
};
