#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/platform.hpp"

namespace morva::platform::gtk {

// A top-level window for `spec` holding `view`, wired to tell `sink` of close requests and of
// its end. It is not shown yet.
GtkWindow* create_window(GtkApplication* app, const WindowSpec& spec, WebKitWebView* view,
                         EventSink& sink);

// Shows the window as its settings ask (maximised, full screen, visible, focused).
void show_window(GtkWindow* window, const WindowSettings& settings, WebKitWebView* view);

}  // namespace morva::platform::gtk
