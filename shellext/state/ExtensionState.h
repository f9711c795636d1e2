#pragma once

#include <string>

// Whether the file-manager extension is enabled for this user: one key of the per-user state file,
// read by the extension and set by the program. Plain C++, shared by both. The extension knows nothing
// of the program's portable mode, so its key always lives in the per-user folder.
namespace ExtensionState {

// The per-user data folder with a trailing "/": $XDG_CONFIG_HOME/ambrelon when XDG_CONFIG_HOME is an
// absolute path, else $HOME/.config/ambrelon. Empty when neither gives an absolute path. Nothing is
// created.
std::string UserDataFolder();

// The state file of a data folder (given with its trailing "/").
std::string StateFilePath(const std::string& dataFolder);

// The key that holds the extension's state ("1" enabled).
inline constexpr const char* kEnabledKey = "FileManagerExtension";

// True while the per-user state file says the extension is enabled.
bool IsEnabled();

// Enables or disables the extension for this user. Idempotent: setting the state it already has
// writes nothing and succeeds. Creates the per-user folder (mode 0700) when enabling needs it. On
// failure error says what failed and why.
bool SetEnabled(bool enable, std::string& error);

} // namespace ExtensionState
