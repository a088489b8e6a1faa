#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/platform.hpp"

namespace morva::platform::gtk {

// A top-level window for `spec`, wired to tell `sink` of close requests and of its end. Its
// content area draws the window's loading screen until a web view is put in it. It is not shown
// yet.
GtkWindow* create_window(GtkApplication* app, const WindowSpec& spec, EventSink& sink);

// Shows the window as its settings ask (maximised, full screen, visible).
void show_window(GtkWindow* window, const WindowSettings& settings);

// Puts `view` into the window's content area, over its loading screen, focused if the settings
// ask for it.
void put_web_view(GtkWindow* window, const WindowSettings& settings, WebKitWebView* view);

}  // namespace morva::platform::gtk
