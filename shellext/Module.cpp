// The three entry points the file manager looks up in an extension module; nothing else is exported.
#include "shellext/MenuProvider.h"

#define AM_EXPORT __attribute__((visibility("default")))

namespace {
GType s_types[1];
}

extern "C" {

AM_EXPORT void nautilus_module_initialize(GTypeModule* module) {
    RegisterMenuProvider(module);
    s_types[0] = ambrelon_menu_provider_get_type();
}

AM_EXPORT void nautilus_module_shutdown(void) {}

AM_EXPORT void nautilus_module_list_types(const GType** types, int* num_types) {
    *types = s_types;
    *num_types = 1;
}
}
