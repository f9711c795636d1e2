#include "app/core/StagedOutput.h"

#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

CAmStagedOutput::~CAmStagedOutput() {
    Discard();
}

bool CAmStagedOutput::Begin(const QString& target, QString* errorText) {
    Discard();
    struct stat st {};
    const bool exists = stat(EncodeFileName(target).c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        if (errorText)
            *errorText = QStringLiteral("It is a folder.");
        return false;
    }
    const QString name = PathFileName(target);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    const QString temp = CreateTempFile(u'.' + name + u'-', suffix, ParentPath(target), errorText);
    if (temp.isEmpty())
        return false;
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
            *errorText = QString::fromLocal8Bit(strerror(errno));
        Discard();
        return false;
    }
    m_strTemp.clear();
    return true;
}

void CAmStagedOutput::Discard() {
    if (!m_strTemp.isEmpty())
        unlink(EncodeFileName(m_strTemp).c_str());
    m_strTemp.clear();
}
