#pragma once

#include <gtk/gtk.h>

#include "manifest/package_identity.hpp"

namespace morva::platform::gtk {

// What only an X11 window needs; on any other backend these do nothing and say nothing.

// Sets the window's icon straight from the RGBA pixels; GTK 4 only knows themed icon names.
void set_x11_icon(GtkWindow* window, const WindowIcon& icon);

// Centres the window on its monitor before the first map.
void center_x11_window(GtkWindow* window);

}  // namespace morva::platform::gtk
