/*
 * Resolves the per-user data folder from XDG_CONFIG_HOME or HOME and keeps the extension's on/off
 * key in that folder's state file through StateFile. Reading creates nothing. SetEnabled first
 * compares the wanted state with IsEnabled, then creates the configuration base and the program
 * folder, one level each, and only then writes the key.
 */
#include "shellext/state/ExtensionState.h"

#include "shellext/state/StateFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace ExtensionState {

namespace {

bool IsAbsolute(const char* path) {
    return path && path[0] == '/';
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates one folder level (mode 0700) unless a folder is there already.
bool EnsureFolder(const std::string& path, std::string& error) {
    // A folder made by another process between the check and mkdir shows up as EEXIST while
    // IsFolder is now true, and still counts as success. EEXIST caused by a file of that name
    // becomes ENOTDIR in the message.
    if (IsFolder(path) || mkdir(path.c_str(), 0700) == 0)
        return true;
    // Something else of that name is in the way.
    const int reason = errno == EEXIST && !IsFolder(path) ? ENOTDIR : errno;
    if (reason == EEXIST)
        return true;
    error = "Cannot create the folder \"" + path + "\": " + std::strerror(reason);
    return false;
}

std::string ConfigBase() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsolute(config))
        return config;
    const char* home = std::getenv("HOME");
    if (!IsAbsolute(home))
        return std::string();
    std::string base = home;
    // HOME of "/" gives "/.config", not "//.config".
    if (base.back() != '/')
        base += '/';
    return base + ".config";
}

} // namespace

std::string UserDataFolder() {
    std::string base = ConfigBase();
    if (base.empty())
        return base;
    if (base.back() != '/')
        base += '/';
    return base + "ambrelon/";
}

std::string StateFilePath(const std::string& dataFolder) {
    return dataFolder + "ambrelon.state";
}

bool IsEnabled() {
    const std::string folder = UserDataFolder();
    std::string value;
    return !folder.empty() && StateFile::ReadValue(StateFilePath(folder), kEnabledKey, value) && value == "1";
}

bool SetEnabled(bool enable, std::string& error) {
    if (IsEnabled() == enable)
        return true;
    const std::string base = ConfigBase();
    if (base.empty()) {
        error = "Neither XDG_CONFIG_HOME nor HOME names a folder for the user's settings.";
        return false;
    }
    const std::string folder = UserDataFolder();
    // Only two levels are made. With HOME=/h these are /h/.config and then /h/.config/ambrelon,
    // with the trailing slash dropped for mkdir. /h itself must already exist.
    if (!EnsureFolder(base, error) || !EnsureFolder(folder.substr(0, folder.size() - 1), error))
        return false;
    return StateFile::WriteValue(StateFilePath(folder), kEnabledKey, enable ? "1" : "0", error);
}

} // namespace ExtensionState
