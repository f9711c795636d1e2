#pragma once

#include <QString>

// The program's folders: where it keeps its data files, the user's configurations and its temporary files.
namespace ProgramFolders {

// The file that marks a program folder: the build puts it beside the executable and the install into
// the shared data folder.
inline QString MarkerFileName() {
    return QStringLiteral("ambrelon.marker");
}

// The program folder: the executable's folder when it holds the marker file, else "../share/ambrelon"
// beside it. Without a trailing separator.
QString FindProgramFolder(const QString& executableFolder);

// The program's name ("ambrelon"), its ini beside the program, and its default configuration.
QString ProgramName();
QString ProgramIniPath(const QString& programFolder);

// The per-user data folder with a trailing "/": the program folder in portable mode, else
// $XDG_CONFIG_HOME/ambrelon (default ~/.config/ambrelon). Only named, not created: reading needs no
// folder. Empty when it cannot be found.
QString AppDataFolderPath(bool portable, const QString& programFolder);
// The per-user data folder for writing into it: as AppDataFolderPath, created (mode 0700) when missing.
// Empty when it cannot be found or created.
QString GetAppDataFolder(bool portable, const QString& programFolder);
// Creates the per-user data folder when file is to be written into it; false when it cannot be made.
bool MakeAppDataFolderFor(const QString& file, bool portable, const QString& programFolder);
// The default configuration: the per-user data folder, the program name and ".ini".
QString GetDefaultSettingsFile(bool portable, const QString& programFolder);
// The default selection (remembered between sessions): the per-user data folder, the program name and
// ".ams". Empty when there is no per-user data folder, so that it never lands in the current folder.
QString GetDefaultSelectionFile(bool portable, const QString& programFolder);

// The folder for temporary files with a trailing "/": the current folder with local temporary files,
// else the program's private temporary folder (mode 0700). Empty (after a message) when there is none.
QString GetTempFolder(bool useLocalTemp);

// The language file of a language name: the name with ".lng" in the program folder. A name is a plain file
// name (no "/", not "." or "..", no NUL, not empty); any other name gives an empty path.
bool IsPlainName(const QString& name);
QString LanguageFilePath(const QString& programFolder, const QString& name);

} // namespace ProgramFolders
