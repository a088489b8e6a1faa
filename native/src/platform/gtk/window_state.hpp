#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace morva::platform::gtk {

// Marks `window` as the window labelled `label`, whose content is `view`.
void tag_window(GtkWindow* window, const std::string& label, GtkWidget* view);

// The application's window of that label, or null.
GtkWindow* find_window(GtkApplication* app, const std::string& label);

// The widget a tagged window shows its page in.
GtkWidget* window_content(GtkWindow* window);

WindowState window_state(GtkWindow* window);
std::vector<MonitorInfo> monitors(GdkDisplay* display);
std::optional<MonitorInfo> window_monitor(GtkWindow* window);

// The pointer on the screen; without screen positions (Wayland), relative to `window`.
std::optional<PixelPoint> cursor_position(GtkWindow* window);

// Where the pointer is over `widget`, in its own logical coordinates.
std::optional<graphene_point_t> pointer_over(GtkWindow* window, GtkWidget* widget);

void toggle_maximize(GtkWindow* window);
bool start_dragging(GtkWindow* window);

}  // namespace morva::platform::gtk
