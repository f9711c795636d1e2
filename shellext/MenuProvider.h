#pragma once

#include "shellext/NautilusApi.h"

// The menu provider: for a selection of local folders, one item "Generate listing using" with a
// submenu of the quick configurations; choosing one starts a listing of the folders with it.
extern "C" {
GType ambrelon_menu_provider_get_type(void);
}

// Registers the provider's type with the file manager's module.
void RegisterMenuProvider(GTypeModule* module);
