#pragma once

#include <gtk/gtk.h>

namespace morva::platform::gtk {

// Lets the page in `window` see each key press before the menu bar's shortcuts do: a shortcut
// acts only on a key the page leaves alone (neither prevented nor used by the engine's own
// editing keys). Where the focus is not in a web view the shortcuts act as before. The page also
// keeps the keyboard focus when the pointer crosses the menu bar, and has it back once a menu
// closes. Call once, on a window that belongs to the application.
void let_pages_see_keys_first(GtkWindow* window);

}  // namespace morva::platform::gtk
