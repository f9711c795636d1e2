#pragma once

#include <string>

// Where the extension finds the program it starts and the program folder with its language files
// and quick configurations. The extension lives in the file manager's folder, so both come from the
// install paths fixed at build time; AMBRELON_EXT_PROGRAM (an absolute path) names another program,
// as the tests do with the build tree's.
namespace ProgramLocation {

std::string ProgramPath();

// The program folder of a program, with a trailing "/": the program's own folder when it holds the
// data files' marker "FourCC.txt", else "../share/ambrelon" beside it, as the program decides itself.
std::string ProgramFolder(const std::string& programPath);

} // namespace ProgramLocation
