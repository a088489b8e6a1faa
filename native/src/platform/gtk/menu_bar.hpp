#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/menu.hpp"

namespace morva::platform::gtk {

// Draws `menu` as the application's menu bar (every application window shows it) and binds each
// item's command and accelerator. Commands that end the app go to `quit`; the rest act on the
// active window or its web view.
void install_menu_bar(GtkApplication* app, const MenuBarSpec& menu, std::function<void()> quit);

}  // namespace morva::platform::gtk
