#pragma once

// The extension library's C interface. Its main header declares the module's entry points without C
// linkage for C++: GLib first (it has C++ parts of its own), then the header inside extern "C".
#include <gio/gio.h>
#include <glib-object.h>

extern "C" {
#include <nautilus-extension.h>
}
