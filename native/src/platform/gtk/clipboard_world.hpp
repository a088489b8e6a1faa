#pragma once

#include <webkit/webkit.h>

#include "platform/gtk/gtk_page.hpp"

namespace morva::platform::gtk {

// Gives every document of the view that `content` belongs to Morva's clipboard world (its script
// at document start in the top frame, and its message handler), and carries the world's messages
// to the paste and the copy. Before the view is made; `page` lives as long as the view.
void add_clipboard_world(WebKitUserContentManager* content, GtkPage* page);

}  // namespace morva::platform::gtk
