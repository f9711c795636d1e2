#include "platform/RedirectTarget.h"

#include "platform/GivenUpRun.h"
#include "platform/StopRequest.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How often a FIFO without reader is tried again (a writer cannot wait for its reader otherwise
// without blocking where a stop cannot reach it).
constexpr int kFifoRetryMs = 25;

bool SameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The write-only open of ">", without O_TRUNC: O_CREAT stays for its checks of an existing file in a
// sticky folder (fs.protected_regular, fs.protected_fifos). It is used only on what exists; should that
// vanish meanwhile, the file made is taken for a change.
constexpr int kWriteFlags = O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

} // namespace

CAmRedirectTarget::~CAmRedirectTarget() {
    if (m_fd >= 0)
        close(m_fd);
}

int CAmRedirectTarget::TakeDescriptor() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool CAmRedirectTarget::Fail(Failure failure, int error) {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_failure = failure;
    m_error = error;
    return false;
}

bool CAmRedirectTarget::Open(const std::string& path) {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_bPlaceKnown = false;
    m_failure = Failure::None;
    m_error = 0;
    // The kernel's walk of the whole path, with its rules for links at the end and its count of links.
    const int probe = open(path.c_str(), O_PATH | O_CLOEXEC);
    const int probeError = errno;
    struct stat probed {};
    const bool exists = probe >= 0 && fstat(probe, &probed) == 0;
    if (probe >= 0)
        close(probe);
    if (!m_place.Find(path)) {
        switch (m_place.LastFailure()) {
        case CAmWritePlace::Failure::KernelLink:
            if (!exists)
                return Fail(Failure::System, probe < 0 ? probeError : ENOENT);
            return OpenExisting(path, probed);
        case CAmWritePlace::Failure::FolderMissing:
            return Fail(Failure::FolderMissing, m_place.Error());
        case CAmWritePlace::Failure::IsFolder:
            return Fail(Failure::IsFolder, m_place.Error());
        default:
            return Fail(Failure::System, m_place.Error());
        }
    }
    m_bPlaceKnown = true;
    struct stat walked {};
    const bool named = fstatat(m_place.Folder(), m_place.Name().c_str(), &walked, AT_SYMLINK_NOFOLLOW) == 0;
    if (probe < 0) {
        if (probeError == ENOENT)
            return !named || Fail(Failure::Changed, 0);
        // The walk to the place went through, so an end the kernel refuses is a link it does not follow.
        if (probeError == EACCES && m_place.ThroughLink())
            return Fail(Failure::LinkRefused, probeError);
        return Fail(Failure::System, probeError);
    }
    if (!exists || !named || !SameObject(probed, walked))
        return Fail(Failure::Changed, 0);
    return OpenExisting(std::string(), walked);
}

bool CAmRedirectTarget::OpenExisting(const std::string& path, const struct stat& walked) {
    // Through the place found, where there is one (the name is no link there); else by the kernel's walk.
    const auto openForWriting = [&] {
        return m_bPlaceKnown
                   ? openat(m_place.Folder(), m_place.Name().c_str(), kWriteFlags | O_NOFOLLOW, 0666)
                   : open(path.c_str(), kWriteFlags, 0666);
    };
    int fd = openForWriting();
    // A FIFO without reader: ">" waits for one.
    while (fd < 0 && errno == ENXIO && S_ISFIFO(walked.st_mode)) {
        if (ProcessStopRequested() || GivenUpRun::ThisThreadsRunGivenUp())
            return Fail(Failure::Stopped, EINTR);
        poll(nullptr, 0, kFifoRetryMs);
        fd = openForWriting();
    }
    if (fd < 0)
        return Fail(errno == EISDIR ? Failure::IsFolder : Failure::System, errno);
    m_fd = fd;
    if (fstat(fd, &m_stat) != 0)
        return Fail(Failure::System, errno);
    if (!SameObject(m_stat, walked))
        return Fail(Failure::Changed, 0);
    return true;
}
