/*
 * Works out the program, per-user and temporary folders. Paths come from the executable's folder,
 * the portable flag and the XDG or HOME environment. Only GetAppDataFolder and
 * MakeAppDataFolderFor create anything, one level at a time through EnsureFolder.
 */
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
    // EEXIST with a folder means another process made it between the check and mkdir, while EEXIST
    // with a file fails. mkdir makes only one level, so the parent must already exist.
    return mkdir(EncodeFileName(path).c_str(), mode) == 0 || (errno == EEXIST && IsFolder(path));
}

// $XDG_CONFIG_HOME when it is absolute, else ~/.config; empty without an absolute home.
QString ConfigBase() {
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and ~/.config is used instead.
    if (IsAbsolutePath(base))
        return base;
    const QString home = qEnvironmentVariable("HOME");
    return IsAbsolutePath(home) ? JoinPath(home, QStringLiteral(".config")) : QString();
}

} // namespace

QString FindProgramFolder(const QString& executableFolder) {
    const QString folder = StripTrailingSeparators(executableFolder);
    if (QFileInfo::exists(JoinPath(folder, MarkerFileName())))
        return folder;
    // From "/usr/bin" without the marker this gives "/usr/share/ambrelon".
    return QDir::cleanPath(JoinPath(folder, QStringLiteral("../share/ambrelon")));
}

QString ProgramName() {
    return QStringLiteral("ambrelon");
}

QString ProgramIniPath(const QString& programFolder) {
    return JoinPath(programFolder, ProgramName() + QStringLiteral(".ini"));
}

QString AppDataFolderPath(bool portable, const QString& programFolder) {
    if (portable)
        return programFolder.isEmpty() ? QString() : StripTrailingSeparators(programFolder) + u'/';
    const QString base = ConfigBase();
    return base.isEmpty() ? QString() : JoinPath(base, ProgramName()) + u'/';
}

QString GetAppDataFolder(bool portable, const QString& programFolder) {
    const QString folder = AppDataFolderPath(portable, programFolder);
    // The portable folder is the program folder and is never created here.
    if (portable || folder.isEmpty())
        return folder;
    // The config base is made first, because EnsureFolder creates only the last level.
    if (!EnsureFolder(ConfigBase(), 0700) || !EnsureFolder(StripTrailingSeparators(folder), 0700))
        return QString();
    return folder;
}

bool MakeAppDataFolderFor(const QString& file, bool portable, const QString& programFolder) {
    const QString folder = AppDataFolderPath(portable, programFolder);
    // The trailing "/" of folder makes this a whole-folder prefix test; a file elsewhere needs no
    // folder and counts as success.
    if (folder.isEmpty() || !file.startsWith(folder))
        return true;
    return !GetAppDataFolder(portable, programFolder).isEmpty();
}

QString GetDefaultSettingsFile(bool portable, const QString& programFolder) {
    // Without a data folder this is the bare file name, which is relative to the current folder.
    return AppDataFolderPath(portable, programFolder) + ProgramName() + QStringLiteral(".ini");
}

QString GetDefaultSelectionFile(bool portable, const QString& programFolder) {
    const QString folder = AppDataFolderPath(portable, programFolder);
    return folder.isEmpty() ? QString() : folder + ProgramName() + QStringLiteral(".ams");
}

QString GetTempFolder(bool useLocalTemp) {
    if (useLocalTemp) {
        const QString current = QDir::currentPath();
        // The trailing "/" lets callers append a file name directly.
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
