#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "manifest/package_identity.hpp"
#include "platform/platform.hpp"

namespace morva::platform::gtk {

// What only an X11 window needs; on any other backend these do nothing and say nothing.

// Sets the window's icon straight from the RGBA pixels; GTK 4 only knows themed icon names.
void set_x11_icon(GtkWindow* window, const WindowIcon& icon);

// Centres the window on its monitor before the first map.
void center_x11_window(GtkWindow* window);

// Where the surface's top left corner is on the screen, in device pixels.
std::optional<PixelPoint> x11_surface_position(GdkSurface* surface);

// Where the pointer is on the screen, in device pixels.
std::optional<PixelPoint> x11_pointer_position(GdkDisplay* display);

// The part of the monitor the desktop leaves to windows, in the monitor's own coordinates.
std::optional<GdkRectangle> x11_work_area(GdkMonitor* monitor);

// The monitor the desktop calls primary; null when it names none.
GdkMonitor* x11_primary_monitor(GdkDisplay* display);

// Ends this program's oldest read of `selection` as `target` that still waits for the owner's
// answer, as if the owner had none to give. GDK hands each answer to the oldest read still
// waiting for the same selection and target, whoever's answer it is: a read whose owner quit
// without answering would take the next answer meant for another read, and that read would wait
// forever (the engine's own reads among them, which hold up the page while they wait).
void x11_end_waiting_selection_read(GdkDisplay* display, const char* selection, const char* target);

}  // namespace morva::platform::gtk
