#include "app/core/StagedOutput.h"

#include "model/Globals.h"
#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/OwnerLock.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary name of a listing: "." + its name + "-" + six random letters or digits + its extension.
struct PartialName {
    std::string head;
    std::string tail;

    bool Matches(const std::string& name) const {
        if (name.size() != head.size() + 6 + tail.size() || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        for (size_t i = head.size(); i < head.size() + 6; ++i) {
            const char c = name[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
                return false;
        }
        return true;
    }
};

// Removes the partial listings of this name that a run left behind when it was killed: those whose run
// has ended (nobody holds their lock). A concurrent run's partial listing is locked and stays.
void RemoveAbandonedPartials(const QString& folder, const PartialName& partial) {
    const std::string base = EncodeFileName(folder);
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!partial.Matches(name))
            continue;
        const std::string path = base + (base.ends_with('/') ? "" : "/") + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            RemoveUnowned(path);
    }
    closedir(dir);
}

} // namespace

CAmStagedOutput::~CAmStagedOutput() {
    Discard();
}

bool CAmStagedOutput::Begin(const QString& target, QString* errorText) {
    Discard();
    struct stat st {};
    const bool exists = stat(EncodeFileName(target).c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        if (errorText)
            *errorText = Globals().Text(IDS_IS_FOLDER);
        return false;
    }
    const QString name = PathFileName(target);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    const QString folder = ParentPath(target);
    const QString head = u'.' + name + u'-';
    RemoveAbandonedPartials(folder, {EncodeFileName(head), EncodeFileName(suffix)});
    // The partial listing is locked while this run lives; one that a starting run took for a leftover
    // before the lock (and removes) is given up for another name.
    QString temp;
    for (int attempt = 0; attempt < 8 && m_nLockFd < 0; ++attempt) {
        temp = CreateTempFile(head, suffix, folder, errorText);
        if (temp.isEmpty())
            return false;
        m_nLockFd = TakeOwnerLock(EncodeFileName(temp));
    }
    if (m_nLockFd < 0) {
        if (errorText)
            *errorText = Globals().Text(IDS_PARTIAL_TAKEN);
        return false;
    }
    // A listing that replaces a file keeps that file's permissions (and its group where we may set it);
    // a new one gets those of a new file, not those of a private temporary one.
    const std::string tempName = EncodeFileName(temp);
    if (exists && S_ISREG(st.st_mode)) {
        if (st.st_gid != getegid())
            (void)chown(tempName.c_str(), static_cast<uid_t>(-1), st.st_gid);
        chmod(tempName.c_str(), st.st_mode & 0777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        chmod(tempName.c_str(), 0666 & ~mask);
    }
    m_strTarget = target;
    m_strTemp = temp;
    return true;
}

bool CAmStagedOutput::Commit(QString* errorText) {
    if (m_strTemp.isEmpty())
        return false;
    if (rename(EncodeFileName(m_strTemp).c_str(), EncodeFileName(m_strTarget).c_str()) != 0) {
        if (errorText)
            *errorText = ErrnoText(errno);
        Discard();
        return false;
    }
    m_strTemp.clear();
    ReleaseLock();
    return true;
}

void CAmStagedOutput::Discard() {
    if (!m_strTemp.isEmpty())
        unlink(EncodeFileName(m_strTemp).c_str());
    m_strTemp.clear();
    ReleaseLock();
}

void CAmStagedOutput::ReleaseLock() {
    if (m_nLockFd >= 0)
        close(m_nLockFd);
    m_nLockFd = -1;
}
