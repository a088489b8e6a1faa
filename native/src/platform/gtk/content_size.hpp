#pragma once

#include <gtk/gtk.h>

namespace morva::platform::gtk {

// A window's settings give the size of its content, the web view. GTK's default size is the
// whole window, and on Wayland and composited X11 desktops the window draws its own title bar
// inside that size (a menu bar above the view takes its share too). This makes the default size
// whatever leaves `content` exactly `width` x `height` logical pixels. Call it once the window
// is realized (its title bar exists then) and before its first map, so nothing resizes on screen.
void fit_default_size_to_content(GtkWindow* window, GtkWidget* content, int width, int height);

}  // namespace morva::platform::gtk
