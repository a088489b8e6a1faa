#pragma once

#include <webkit/webkit.h>

namespace morva::platform::gtk {

class GtkPage;

// The "context-menu" handler: takes out of the engine's menu the items the page's hooks refuse,
// then lets the engine show the rest.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                         GtkPage* page);

}  // namespace morva::platform::gtk
