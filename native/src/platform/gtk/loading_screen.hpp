#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/loading_screen.hpp"

namespace morva::platform::gtk {

// A widget that draws `screen`: its background, and its line of text centred in it. It goes under
// the web view, which stays transparent until the page's first document has painted over it.
GtkWidget* loading_screen_new(const LoadingScreen& screen);

// Puts `view` over `screen_widget` for the start: the view is transparent, so the loading screen
// shows through until the page's own paint covers it. When a document that ends the screen
// commits (the chat page), the screen is taken away and the view gets the engine's usual white
// background back, for pages that paint none of their own.
void show_through_until_left(GtkWidget* screen_widget, WebKitWebView* view);

}  // namespace morva::platform::gtk
