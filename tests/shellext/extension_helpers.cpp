/*
 * Drives the extension module in process: Extension loads it once through a type module that does
 * nothing on load, LocalItem and RemoteItem make file-info objects for the provider, ProviderMenu
 * flattens the provider's items into MenuEntry trees and keeps the objects alive until it is
 * destroyed, and WarningLog captures the module's log domain. The remaining helpers handle files
 * and child processes.
 */
#include "tests/shellext/extension_helpers.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

// A type module that loads nothing itself: the test program has opened the library already.
struct AmTestTypeModule {
    GTypeModule parent_instance;
};
struct AmTestTypeModuleClass {
    GTypeModuleClass parent_class;
};
G_DEFINE_TYPE(AmTestTypeModule, am_test_type_module, G_TYPE_TYPE_MODULE)
static void am_test_type_module_init(AmTestTypeModule*) {}
// load returns TRUE without work because g_module_open has already mapped the code, and
// g_type_module_use fails when load does.
static void am_test_type_module_class_init(AmTestTypeModuleClass* klass) {
    GTypeModuleClass* module = G_TYPE_MODULE_CLASS(klass);
    module->load = [](GTypeModule*) -> gboolean { return TRUE; };
    module->unload = [](GTypeModule*) {};
}

// A file manager item over a GFile: a folder or a plain file.
struct AmTestFileInfo {
    GObject parent_instance;
    GFile* location;
    gboolean folder;
};
struct AmTestFileInfoClass {
    GObjectClass parent_class;
};
static void am_test_file_info_iface_init(NautilusFileInfoInterface* iface);
G_DEFINE_TYPE_WITH_CODE(AmTestFileInfo, am_test_file_info, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(NAUTILUS_TYPE_FILE_INFO, am_test_file_info_iface_init))

namespace {

AmTestFileInfo* Self(NautilusFileInfo* info) {
    return G_TYPE_CHECK_INSTANCE_CAST(info, am_test_file_info_get_type(), AmTestFileInfo);
}

} // namespace

static void am_test_file_info_init(AmTestFileInfo*) {}
static void am_test_file_info_class_init(AmTestFileInfoClass* klass) {
    // Drops the location set by LocalItem or RemoteItem before chaining to the parent's finalize.
    G_OBJECT_CLASS(klass)->finalize = [](GObject* object) {
        g_clear_object(
            &G_TYPE_CHECK_INSTANCE_CAST(object, am_test_file_info_get_type(), AmTestFileInfo)->location);
        G_OBJECT_CLASS(am_test_file_info_parent_class)->finalize(object);
    };
}
// Strings are returned newly allocated and get_location adds a reference, as this interface's
// callers release what they get; is_gone and can_write are fixed, so every item looks present and
// writable.
static void am_test_file_info_iface_init(NautilusFileInfoInterface* iface) {
    iface->is_gone = [](NautilusFileInfo*) -> gboolean { return FALSE; };
    iface->get_name = [](NautilusFileInfo* info) { return g_file_get_basename(Self(info)->location); };
    iface->get_uri = [](NautilusFileInfo* info) { return g_file_get_uri(Self(info)->location); };
    iface->get_uri_scheme = [](NautilusFileInfo* info) {
        return g_file_get_uri_scheme(Self(info)->location);
    };
    iface->get_mime_type = [](NautilusFileInfo* info) {
        return g_strdup(Self(info)->folder ? "inode/directory" : "text/plain");
    };
    iface->is_directory = [](NautilusFileInfo* info) -> gboolean { return Self(info)->folder; };
    iface->get_file_type = [](NautilusFileInfo* info) {
        return Self(info)->folder ? G_FILE_TYPE_DIRECTORY : G_FILE_TYPE_REGULAR;
    };
    iface->get_location = [](NautilusFileInfo* info) {
        return static_cast<GFile*>(g_object_ref(Self(info)->location));
    };
    iface->can_write = [](NautilusFileInfo*) -> gboolean { return TRUE; };
}

// A function-local static runs this once; a failure is reported only in the first test that calls
// it, and later calls return the same result with providerType 0.
const LoadedExtension& Extension() {
    static const LoadedExtension loaded = [] {
        LoadedExtension result;
        result.module = g_module_open(AM_EXT_MODULE, G_MODULE_BIND_LOCAL);
        if (!result.module) {
            ADD_FAILURE() << "cannot open " << AM_EXT_MODULE << ": " << g_module_error();
            return result;
        }
        gpointer initialize = nullptr, list_types = nullptr, shutdown = nullptr;
        if (!g_module_symbol(result.module, "nautilus_module_initialize", &initialize) ||
            !g_module_symbol(result.module, "nautilus_module_list_types", &list_types) ||
            !g_module_symbol(result.module, "nautilus_module_shutdown", &shutdown)) {
            ADD_FAILURE() << "an entry point is missing: " << g_module_error();
            return result;
        }
        GTypeModule* typeModule =
            G_TYPE_MODULE(g_object_new(am_test_type_module_get_type(), nullptr)); // kept for the process
        // This use is never dropped, so the types the module registers stay valid for the whole
        // process.
        g_type_module_use(typeModule);
        reinterpret_cast<void (*)(GTypeModule*)>(initialize)(typeModule);
        const GType* types = nullptr;
        reinterpret_cast<void (*)(const GType**, int*)>(list_types)(&types, &result.typeCount);
        // Only the first listed type is taken; with none, providerType stays 0 and ProviderMenu
        // shows nothing.
        if (result.typeCount > 0)
            result.providerType = types[0];
        // Shutting down changes nothing the tests use; it is called to show it is harmless.
        reinterpret_cast<void (*)()>(shutdown)();
        return result;
    }();
    return loaded;
}

TempFolder::TempFolder() {
    char* path = g_dir_make_tmp("am-shellext-XXXXXX", nullptr);
    m_path = path ? path : "";
    g_free(path);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Folders a test made unreadable come back first so that everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_path, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(m_path, ignored);
}

void MakeFolder(const std::string& path, int mode) {
    // create_directories throws on failure; chmod then sets the mode even on a folder that
    // existed, regardless of the umask.
    std::filesystem::create_directories(path);
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

void WriteBytes(const std::string& path, const std::string& bytes, int mode) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // An existing file is truncated, and the mode comes from the chmod after, not from creation.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload yields an end iterator on failure, so a missing folder gives an
    // empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

NautilusFileInfo* LocalItem(const std::string& path, bool folder) {
    auto* info = static_cast<AmTestFileInfo*>(g_object_new(am_test_file_info_get_type(), nullptr));
    info->location = g_file_new_for_path(path.c_str());
    info->folder = folder;
    return NAUTILUS_FILE_INFO(info);
}

NautilusFileInfo* RemoteItem(const std::string& uri) {
    auto* info = static_cast<AmTestFileInfo*>(g_object_new(am_test_file_info_get_type(), nullptr));
    info->location = g_file_new_for_uri(uri.c_str());
    info->folder = TRUE;
    return NAUTILUS_FILE_INFO(info);
}

namespace {

std::string TakeString(char* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// g_object_get hands back copies, freed by TakeString. Each submenu's item list goes into submenus
// for the caller to free later, which keeps the items whose pointers the entries hold alive after
// the menu itself is unreffed.
MenuEntry ReadEntry(NautilusMenuItem* item, std::vector<GList*>& submenus) {
    MenuEntry entry;
    entry.item = item;
    char *name = nullptr, *label = nullptr, *tip = nullptr, *icon = nullptr;
    NautilusMenu* menu = nullptr;
    g_object_get(item, "name", &name, "label", &label, "tip", &tip, "icon", &icon, "menu", &menu, nullptr);
    entry.name = TakeString(name);
    entry.label = TakeString(label);
    entry.tip = TakeString(tip);
    entry.icon = TakeString(icon);
    if (menu) {
        GList* items = nautilus_menu_get_items(menu);
        submenus.push_back(items);
        for (GList* node = items; node; node = node->next)
            entry.submenu.push_back(ReadEntry(NAUTILUS_MENU_ITEM(node->data), submenus));
        g_object_unref(menu);
    }
    return entry;
}

} // namespace

// The list and one reference per item are released at the end whether or not a provider exists, so
// the caller gives up its items.
ProviderMenu::ProviderMenu(std::vector<NautilusFileInfo*> items) {
    GList* files = nullptr;
    for (NautilusFileInfo* info : items)
        files = g_list_append(files, info);
    const GType type = Extension().providerType;
    if (type != 0) {
        m_provider = G_OBJECT(g_object_new(type, nullptr));
        m_items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(m_provider), files);
        for (GList* node = m_items; node; node = node->next)
            m_entries.push_back(ReadEntry(NAUTILUS_MENU_ITEM(node->data), m_submenus));
    }
    g_list_free_full(files, g_object_unref);
}

// After this, every entry's item pointer is gone.
ProviderMenu::~ProviderMenu() {
    for (GList* list : m_submenus) {
        if (list)
            nautilus_menu_item_list_free(list);
    }
    g_list_free_full(m_items, g_object_unref);
    if (m_provider)
        g_object_unref(m_provider);
}

WarningLog::WarningLog() {
    // Only warnings and criticals of the "Ambrelon" domain are caught, and the handler holds this
    // pointer, so the object must stay at its address while it lives.
    m_handler = g_log_set_handler("Ambrelon", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                                  &WarningLog::Handler, this);
}

WarningLog::~WarningLog() {
    g_log_remove_handler("Ambrelon", m_handler);
}

void WarningLog::Handler(const char*, GLogLevelFlags, const char* message, gpointer self) {
    static_cast<WarningLog*>(self)->m_messages.emplace_back(message ? message : "");
}

bool RunTool(const std::vector<std::string>& argv, std::string& out, char** envp) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    char* standardOut = nullptr;
    int status = 0;
    GError* error = nullptr;
    // A null envp inherits this process's environment; standard error is not captured.
    const bool ran = g_spawn_sync(nullptr, args.data(), envp, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                  &standardOut, nullptr, &status, &error);
    if (!ran) {
        ADD_FAILURE() << argv[0] << ": " << error->message;
        g_error_free(error);
        return false;
    }
    out = TakeString(standardOut);
    // A program that ran but exited non-zero or by a signal gives false, with out still holding
    // what it printed.
    return g_spawn_check_wait_status(status, nullptr);
}

bool WaitForFile(const std::string& path, int timeoutMs) {
    // Polls every 10 ms; the check after the loop catches a file that appeared during the last
    // sleep, and a timeout of 0 checks once.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}
