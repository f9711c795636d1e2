#pragma once

#include <QString>
#include <QtGlobal>

// The program's modules: shared libraries of its own that it loads only when a run needs them (the web
// view, the MediaInfoLib helper), so that every other run starts without their libraries.
namespace ProgramModules {

// The folder of the modules for the executable's folder: the executable's folder in the build tree (it
// holds the program folder's marker), else the installed library folder relative to it.
QString Folder(const QString& executableFolder);
// The path of a module's file for the executable's folder.
QString PathFor(const QString& executableFolder, const QString& fileName);

// Loads the module beside the running executable (it stays loaded) and resolves its entry point, once per
// run: later calls give the first call's result. Every symbol is bound at once: a module that does not fit
// this program fails here, not on its first call. Null, with the reason in *error, when the module is
// missing or cannot be loaded.
QFunctionPointer Load(const QString& fileName, const char* entryPoint, QString* error);

// The helper process's main: loads the MediaInfoLib helper's module beside the running executable and runs
// it on socket. Its exit status; 1, with the reason on standard error, when the module cannot be loaded.
int RunMediaInfoHelper(int socket);

} // namespace ProgramModules
