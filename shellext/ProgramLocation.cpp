#include "shellext/ProgramLocation.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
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

// The folder of this module's file, as the dynamic linker loaded it; empty when it cannot tell.
std::string ModuleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ProgramPath), &info) == 0 || !info.dli_fname ||
        info.dli_fname[0] != '/')
        return std::string();
    return Parent(info.dli_fname);
}

// The first line of the file the install writes beside the module, when it is an absolute path.
std::string InstalledProgram() {
    const std::string folder = ModuleFolder();
    if (folder.empty())
        return std::string();
    // Closed on exec: the programs the file manager starts get no descriptor of it.
    FILE* in = std::fopen((WithSlash(folder) + kInstalledProgramFile).c_str(), "re");
    if (!in)
        return std::string();
    char* text = nullptr;
    size_t size = 0;
    const ssize_t length = getline(&text, &size, in);
    std::fclose(in);
    std::string line = length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
    std::free(text);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (line.empty() || line[0] != '/')
        return std::string();
    return line;
}

} // namespace

std::string ProgramPath() {
    const char* program = std::getenv("AMBRELON_EXT_PROGRAM");
    if (program && program[0] == '/')
        return program;
    const std::string installed = InstalledProgram();
    return installed.empty() ? std::string(AM_EXT_PROGRAM) : installed;
}

std::string ProgramFolder(const std::string& programPath) {
    const std::string folder = Parent(programPath);
    struct stat st {};
    if (stat((WithSlash(folder) + "ambrelon.marker").c_str(), &st) == 0)
        return WithSlash(folder);
    return WithSlash(Parent(folder)) + "share/ambrelon/";
}

} // namespace ProgramLocation
