#include "app/core/ProgramFolders.h"

#include "app/core/MessageBox.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ProgramFolders {

namespace {

bool IsFolder(const QString& path) {
    struct stat st {};
    return stat(EncodeFileName(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsureFolder(const QString& path, mode_t mode) {
    if (IsFolder(path))
        return true;
    return mkdir(EncodeFileName(path).c_str(), mode) == 0 || (errno == EEXIST && IsFolder(path));
}

} // namespace

QString FindProgramFolder(const QString& executableFolder) {
    const QString folder = StripTrailingSeparators(executableFolder);
    if (QFileInfo::exists(JoinPath(folder, MarkerFileName())))
        return folder;
    return QDir::cleanPath(JoinPath(folder, QStringLiteral("../share/ambrelon")));
}

QString ProgramName() {
    return QStringLiteral("ambrelon");
}

QString ProgramIniPath(const QString& programFolder) {
    return JoinPath(programFolder, ProgramName() + QStringLiteral(".ini"));
}

QString GetAppDataFolder(bool portable, const QString& programFolder) {
    if (portable)
        return programFolder.isEmpty() ? QString() : StripTrailingSeparators(programFolder) + u'/';
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!IsAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!IsAbsolutePath(home))
            return QString();
        base = JoinPath(home, QStringLiteral(".config"));
        if (!EnsureFolder(base, 0700))
            return QString();
    } else if (!EnsureFolder(base, 0700)) {
        return QString();
    }
    const QString folder = JoinPath(base, ProgramName());
    if (!EnsureFolder(folder, 0700))
        return QString();
    return folder + u'/';
}

QString GetDefaultSettingsFile(bool portable, const QString& programFolder) {
    return GetAppDataFolder(portable, programFolder) + ProgramName() + QStringLiteral(".ini");
}

QString GetDefaultSelectionFile(bool portable, const QString& programFolder) {
    const QString folder = GetAppDataFolder(portable, programFolder);
    return folder.isEmpty() ? QString() : folder + ProgramName() + QStringLiteral(".ams");
}

QString GetTempFolder(bool useLocalTemp) {
    if (useLocalTemp) {
        const QString current = QDir::currentPath();
        return current.isEmpty() ? QStringLiteral("./") : StripTrailingSeparators(current) + u'/';
    }
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty()) {
        AmMessageBox(Globals().Text(IDS_NO_TEMP_PATH), MessageIcon::Error);
        return QString();
    }
    return folder + u'/';
}

bool IsPlainName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

QString LanguageFilePath(const QString& programFolder, const QString& name) {
    if (!IsPlainName(name))
        return QString();
    return JoinPath(programFolder, name + QStringLiteral(".lng"));
}

} // namespace ProgramFolders
