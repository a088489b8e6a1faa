#pragma once

#include <gtk/gtk.h>

#include "platform/platform.hpp"

namespace morva::platform::gtk {

// Shows `menu` as a popover over the window's content, at the point it names or, without one, at
// the pointer. One at a time per application: a new one closes the one before.
void popup_menu(GtkApplication* app, GtkWindow* window, const MenuPopupSpec& menu);

}  // namespace morva::platform::gtk
