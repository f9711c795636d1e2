#pragma once

#include <string>

// Where the extension finds the program it starts and the program folder with its language files
// and quick configurations. The extension lives in the file manager's folder, whatever the prefix the
// program was installed into: the install writes that program's path into a file beside the module.
namespace ProgramLocation {

// The file beside the module that names the program it starts.
inline constexpr const char* kInstalledProgramFile = "libambrelon-ext.program";

// AMBRELON_EXT_PROGRAM (an absolute path), as the tests set it; else the absolute path in the file
// beside the module; else the program of the prefix the build was configured with.
std::string ProgramPath();

// The program folder of a program, with a trailing "/": the program's own folder when it holds the
// data files' marker "ambrelon.marker", else "../share/ambrelon" beside it, as the program decides itself.
std::string ProgramFolder(const std::string& programPath);

} // namespace ProgramLocation
