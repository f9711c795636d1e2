/*
 * Defines a GObject type, loaded as a dynamic module type, that implements the file manager's menu
 * provider interface. For a selection made up only of local folders, GetFileItems builds one top
 * item whose submenu lists the program's quick configurations and then the user's own. Each
 * submenu item carries a heap-held SelectionLaunch that is freed with the item, and OnActivate
 * starts it. RegisterMenuProvider must register the type with the module before the file manager
 * can use it.
 */
#include "shellext/MenuProvider.h"

#include "shellext/ErrorReport.h"
#include "shellext/MenuTexts.h"
#include "shellext/ProgramLocation.h"
#include "shellext/QuickConfigurations.h"
#include "shellext/SelectionLaunch.h"
#include "shellext/Utf8Text.h"
#include "shellext/state/ExtensionState.h"

#include <string>
#include <vector>

struct AmbrelonMenuProvider {
    GObject parent_instance;
};

struct AmbrelonMenuProviderClass {
    GObjectClass parent_class;
};

static void ambrelon_menu_provider_iface_init(NautilusMenuProviderInterface* iface);

G_DEFINE_DYNAMIC_TYPE_EXTENDED(AmbrelonMenuProvider, ambrelon_menu_provider, G_TYPE_OBJECT, 0,
                               G_IMPLEMENT_INTERFACE_DYNAMIC(NAUTILUS_TYPE_MENU_PROVIDER,
                                                             ambrelon_menu_provider_iface_init))

namespace {

constexpr const char* kLaunchKey = "ambrelon-launch";

// No C++ exception may leave this handler into GLib's C signal emission, so each one ends here as
// a warning.
void OnActivate(NautilusMenuItem* item, gpointer) {
    try {
        const auto* launch =
            static_cast<const SelectionLaunch*>(g_object_get_data(G_OBJECT(item), kLaunchKey));
        std::string error;
        if (launch && !launch->Start(error))
            ReportError(error);
    } catch (...) {
        g_warning("The listing could not be started.");
    }
}

// The selected folders' paths; false when an item is no folder, has no local path, or has a path the
// selection file cannot hold.
bool SelectedFolders(GList* files, std::vector<std::string>& folders) {
    for (GList* node = files; node; node = node->next) {
        if (!NAUTILUS_IS_FILE_INFO(node->data))
            return false;
        NautilusFileInfo* info = NAUTILUS_FILE_INFO(node->data);
        if (!nautilus_file_info_is_directory(info))
            return false;
        GFile* location = nautilus_file_info_get_location(info);
        // A location without a local path gives null and rejects the whole selection; the caller
        // then ignores any folders already added.
        char* path = location ? g_file_get_path(location) : nullptr;
        if (location)
            g_object_unref(location);
        const bool selectable = path && SelectionLaunch::IsSelectable(path);
        if (selectable)
            folders.emplace_back(path);
        g_free(path);
        if (!selectable)
            return false;
    }
    return !folders.empty();
}

GList* MenuItems(GList* files) {
    if (!ExtensionState::IsEnabled())
        return nullptr;
    std::vector<std::string> folders;
    if (!SelectedFolders(files, folders))
        return nullptr;

    const std::string program = ProgramLocation::ProgramPath();
    const std::string programFolder = ProgramLocation::ProgramFolder(program);
    const std::string userFolder = ExtensionState::UserDataFolder();
    const MenuTexts texts = MenuTexts::Load(programFolder, userFolder);
    std::vector<QuickConfiguration> configurations = ListQuickConfigurations(programFolder);
    // The user's configurations follow the program's; a user folder equal to the program folder is
    // skipped so that no configuration is listed twice.
    if (!userFolder.empty() && userFolder != programFolder) {
        std::vector<QuickConfiguration> own = ListQuickConfigurations(userFolder);
        configurations.insert(configurations.end(), own.begin(), own.end());
    }

    NautilusMenuItem* top = nautilus_menu_item_new("Ambrelon::GenerateListing", texts.label.c_str(),
                                                   texts.tip.c_str(), "ambrelon");
    NautilusMenu* submenu = nautilus_menu_new();
    int number = 0;
    for (const QuickConfiguration& configuration : configurations) {
        // Item names run Configuration1, Configuration2 and so on, keeping each unique in the
        // menu; with no configurations the submenu stays empty.
        const std::string name = "Ambrelon::Configuration" + std::to_string(++number);
        NautilusMenuItem* item = nautilus_menu_item_new(
            name.c_str(), Utf8Text::Label(configuration.name).c_str(), texts.tip.c_str(), nullptr);
        // GLib deletes the SelectionLaunch when the item is finalized, so OnActivate can read it
        // for as long as the item lives.
        g_object_set_data_full(G_OBJECT(item), kLaunchKey,
                               new SelectionLaunch{program, folders, configuration.path},
                               [](gpointer data) { delete static_cast<SelectionLaunch*>(data); });
        g_signal_connect(item, "activate", G_CALLBACK(OnActivate), nullptr);
        nautilus_menu_append_item(submenu, item);
        g_object_unref(item);
    }
    nautilus_menu_item_set_submenu(top, submenu);
    g_object_unref(submenu);
    return g_list_append(nullptr, top);
}

GList* GetFileItems(NautilusMenuProvider*, GList* files) {
    try {
        // Any exception gives no items rather than crossing into the file manager's C code.
        return MenuItems(files);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

static void ambrelon_menu_provider_iface_init(NautilusMenuProviderInterface* iface) {
    iface->get_file_items = GetFileItems;
}

// Nothing to set up, but the type macro requires these functions.
static void ambrelon_menu_provider_init(AmbrelonMenuProvider*) {}

static void ambrelon_menu_provider_class_init(AmbrelonMenuProviderClass*) {}

static void ambrelon_menu_provider_class_finalize(AmbrelonMenuProviderClass*) {}

void RegisterMenuProvider(GTypeModule* module) {
    ambrelon_menu_provider_register_type(module);
}
