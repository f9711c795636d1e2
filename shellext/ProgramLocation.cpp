#include "shellext/ProgramLocation.h"

#include <cstdlib>
#include <sys/stat.h>

namespace ProgramLocation {

namespace {

// The folder of a path, without its trailing "/" ("/" for a name right under the root).
std::string Parent(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

std::string WithSlash(const std::string& folder) {
    return folder.back() == '/' ? folder : folder + '/';
}

} // namespace

std::string ProgramPath() {
    const char* program = std::getenv("AMBRELON_EXT_PROGRAM");
    if (program && program[0] == '/')
        return program;
    return AM_EXT_PROGRAM;
}

std::string ProgramFolder(const std::string& programPath) {
    const std::string folder = Parent(programPath);
    struct stat st {};
    if (stat((WithSlash(folder) + "FourCC.txt").c_str(), &st) == 0)
        return WithSlash(folder);
    return WithSlash(Parent(folder)) + "share/ambrelon/";
}

} // namespace ProgramLocation
