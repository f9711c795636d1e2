#pragma once

#include <QString>
#include <string>

// The folder the process began in, held by a descriptor: a path at or below the text getcwd() gave at the
// start is walked from it, so that a link put where a folder on the way was changes nothing of the run.
// Hold it before any other thread walks paths.
namespace StartFolder {

// Takes the descriptor and the text (the first call only); false with errno set where it cannot.
bool Hold();
// path made absolute from the text the folder was named by at the start; unchanged when it is absolute or
// that text is unknown (getcwd() could not tell: relative paths are then walked from the current folder
// itself). Nothing is tidied as text: "lnk/.." stays where the kernel's walk leads.
QString Absolute(const QString& path);
// For a path (file-name bytes) at or below that text: the held descriptor and the rest of the path
// relative to it ("." for the folder itself). False for any other path.
bool Resolve(const std::string& path, int& folderFd, std::string& rest);

// Tests: lets go of the folder held.
void ReleaseForTests();

} // namespace StartFolder
