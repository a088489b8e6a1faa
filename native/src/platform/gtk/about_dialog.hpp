#pragma once

#include <gtk/gtk.h>

#include "platform/menu.hpp"

namespace morva::platform::gtk {

// Shows the About dialog over `parent` (or alone), filled with what `about` holds; choosing
// About again brings the same dialog to the front.
void show_about_dialog(GtkWindow* parent, const AboutSpec& about);

}  // namespace morva::platform::gtk
