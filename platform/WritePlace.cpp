#include "platform/WritePlace.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// Links followed at the end of a path before the walk gives ELOOP, as the kernel does.
constexpr int kMaxLinks = 40;

// The folder part of path ("." for a bare name, "/" for a name in the root) and its last name.
void SplitLastName(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
        return;
    }
    folder = path.substr(0, slash);
    if (folder.empty())
        folder = "/";
    name = path.substr(slash + 1);
}

// The links in /proc lead to what a process has open; their text is only a name for it.
bool OnProc(int folderFd) {
    struct statfs fs {};
    return fstatfs(folderFd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

} // namespace

CAmWritePlace::~CAmWritePlace() {
    Close();
}

void CAmWritePlace::Close() {
    if (m_folderFd >= 0)
        close(m_folderFd);
    m_folderFd = -1;
}

bool CAmWritePlace::Fail(Failure failure, int error) {
    Close();
    m_failure = failure;
    m_error = error;
    return false;
}

bool CAmWritePlace::Find(const std::string& path) {
    Close();
    m_failure = Failure::None;
    m_error = 0;
    m_links = 0;
    m_path = path;
    int base = AT_FDCWD;
    std::string current = path;
    for (;;) {
        std::string folder;
        SplitLastName(current, folder, m_name);
        // A path ending in a folder's name is a folder: ">" refuses it with EISDIR before it looks.
        if (m_name.empty() || m_name == "." || m_name == "..")
            return Fail(Failure::IsFolder, EISDIR);
        const int folderFd = openat(base, (folder + "/.").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (base != AT_FDCWD)
            close(base);
        if (folderFd < 0)
            return Fail(errno == ENOENT || errno == ENOTDIR ? Failure::FolderMissing : Failure::System,
                        errno);
        m_folderFd = folderFd;
        struct stat st {};
        if (fstatat(folderFd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || Fail(Failure::System, errno);
        if (!S_ISLNK(st.st_mode))
            return true;
        if (OnProc(folderFd))
            return Fail(Failure::KernelLink, 0);
        if (++m_links > kMaxLinks)
            return Fail(Failure::System, ELOOP);
        std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = readlinkat(folderFd, m_name.c_str(), text.data(), text.size());
        if (n < 0)
            return Fail(Failure::System, errno);
        if (static_cast<size_t>(n) >= text.size())
            return Fail(Failure::System, ENAMETOOLONG); // the link changed while it was read
        text.resize(static_cast<size_t>(n));
        if (text.empty())
            return Fail(Failure::FolderMissing, ENOENT);
        // The link's text is walked from its own folder, which this walk then lets go.
        m_path = text[0] == '/' ? text : m_path.substr(0, m_path.size() - m_name.size()) + text;
        current = text;
        base = folderFd;
        m_folderFd = -1;
    }
}
