#pragma once

#include <webkit/webkit.h>

namespace morva::platform::gtk {

// The "context-menu" handler: takes out of the engine's menu the items the page's hooks refuse,
// then lets the engine show the rest. `data` is the view's GtkPage.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                         gpointer data);

}  // namespace morva::platform::gtk
