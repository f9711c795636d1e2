#pragma once

#include "shellext/NautilusApi.h"

#include <string>
#include <vector>

// The built extension module, loaded once per test program the way the file manager loads it: a
// type module in use, the module's initialisation, and its one type.
struct LoadedExtension {
    GModule* module = nullptr;
    GType providerType = 0;
    int typeCount = 0;
};
const LoadedExtension& Extension();

// A temporary folder removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + '/' + name; }

private:
    std::string m_path;
};

// Writes bytes to a file, creating its folders (0700).
void WriteBytes(const std::string& path, const std::string& bytes, int mode = 0644);
std::string ReadBytes(const std::string& path);
void MakeFolder(const std::string& path, int mode = 0755);
// The names in a folder (without "." and ".."), sorted.
std::vector<std::string> FolderEntries(const std::string& path);

// A file manager item for the provider: a local path (a folder or not) or a URI without a local path.
NautilusFileInfo* LocalItem(const std::string& path, bool folder);
NautilusFileInfo* RemoteItem(const std::string& uri);

// One menu item as the file manager reads it, with its submenu.
struct MenuEntry {
    std::string name, label, tip, icon;
    std::vector<MenuEntry> submenu;
    NautilusMenuItem* item = nullptr; // valid while the menu that holds it lives
};

// The provider's items for a list of items (the list and its items are released).
class ProviderMenu {
public:
    explicit ProviderMenu(std::vector<NautilusFileInfo*> items);
    ~ProviderMenu();
    ProviderMenu(const ProviderMenu&) = delete;
    ProviderMenu& operator=(const ProviderMenu&) = delete;
    const std::vector<MenuEntry>& Entries() const { return m_entries; }

private:
    GObject* m_provider = nullptr;
    GList* m_items = nullptr;
    std::vector<GList*> m_submenus;
    std::vector<MenuEntry> m_entries;
};

// Collects the extension's warnings while it lives.
class WarningLog {
public:
    WarningLog();
    ~WarningLog();
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    static void Handler(const char* domain, GLogLevelFlags level, const char* message, gpointer self);
    unsigned m_handler = 0;
    std::vector<std::string> m_messages;
};

// Runs a program with an argument list; its standard output, or false when it cannot run or fails.
bool RunTool(const std::vector<std::string>& argv, std::string& out, char** envp = nullptr);

// Waits up to timeoutMs for a file to exist.
bool WaitForFile(const std::string& path, int timeoutMs);
