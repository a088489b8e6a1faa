/*
 * X11-only window helpers that work on a GTK window's GDK surface or display through Xlib. Each
 * helper first checks that it was given an X11 surface, display or monitor, and otherwise returns
 * early with nothing or null. The icon helper writes _NET_WM_ICON as width, height, then one
 * packed ARGB value per pixel. The centring helper sets position hints before the first map. The
 * position queries translate to root window coordinates. The selection helper sends a
 * SelectionNotify with no property to the display's leader window.
 */
#include "platform/gtk/x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <vector>

#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// Null when the window has no surface yet, or when the surface belongs to another backend, so
// callers can return early.
GdkSurface* x11_surface(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface != nullptr && GDK_IS_X11_SURFACE(surface) ? surface : nullptr;
}

}  // namespace

void set_x11_icon(GtkWindow* window, const WindowIcon& icon) {
  GdkSurface* surface = x11_surface(window);
  if (surface == nullptr) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  std::vector<unsigned long> data;
  // The two leading values are width and height, followed by one value per pixel.
  data.reserve(2 + std::size_t{icon.width} * icon.height);
  data.push_back(icon.width);
  data.push_back(icon.height);
  // Steps four bytes at a time and stops at the last complete pixel, so any trailing bytes past a
  // multiple of four are dropped.
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    const unsigned long r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2],
                        a = icon.rgba[i + 3];
    // Packs the pixel as ARGB. For example, r 0x11, g 0x22, b 0x33, a 0xFF gives 0xFF112233.
    // Format 32 in Xlib means one long per item, which is why the vector holds unsigned long.
    data.push_back((a << 24) | (r << 16) | (g << 8) | b);
  }
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  XChangeProperty(xdisplay, gdk_x11_surface_get_xid(surface),
                  gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_ICON"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

// GTK 4 has no call to place a window. A window with no position of its own opens centred on
// its monitor: on X11 the position is set before the first map, which window managers honour
// as the program's placement (and which is all there is without one).
void center_x11_window(GtkWindow* window) {
  GdkSurface* surface = x11_surface(window);
  if (surface == nullptr) return;
  GdkDisplay* display = gdk_surface_get_display(surface);
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return;
  // The first monitor the display lists is the one centred on.
  const Owned<GdkMonitor> monitor(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor.get(), &area);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  const int scale = gdk_surface_get_scale_factor(surface);
  // For example, a 1920-wide area at x 0 and a default width of 800 gives x 560. A window wider
  // than the area gets the clamp to 0 and starts at the area's left edge.
  const int x = area.x + std::max(0, (area.width - width) / 2);
  const int y = area.y + std::max(0, (area.height - height) / 2);
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const Window xid = gdk_x11_surface_get_xid(surface);
  XSizeHints hints{};
  long supplied = 0;
  // Reads the existing hints first, so adding PPosition keeps whatever other hints are already
  // set.
  XGetWMNormalHints(xdisplay, xid, &hints, &supplied);
  hints.flags |= PPosition;
  // GTK sizes are logical, so they are scaled to device pixels: 560 at scale 2 becomes 1120.
  hints.x = x * scale;
  hints.y = y * scale;
  XSetWMNormalHints(xdisplay, xid, &hints);
  XMoveWindow(xdisplay, xid, x * scale, y * scale);
}

std::optional<PixelPoint> x11_surface_position(GdkSurface* surface) {
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  int x = 0;
  int y = 0;
  Window child = 0;
  // Translating the surface's origin (0,0) into root coordinates gives its top left corner on the
  // screen. The call fails when the two windows are on different screens.
  if (!XTranslateCoordinates(xdisplay, gdk_x11_surface_get_xid(surface),
                             DefaultRootWindow(xdisplay), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return PixelPoint{x, y};
}

std::optional<PixelPoint> x11_pointer_position(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned mask = 0;
  // Fails when the pointer is on another screen than the default root.
  if (!XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &child, &root_x, &root_y, &x, &y,
                     &mask)) {
    return std::nullopt;
  }
  // Root coordinates are used, since they are relative to the whole screen.
  return PixelPoint{root_x, root_y};
}

std::optional<GdkRectangle> x11_work_area(GdkMonitor* monitor) {
  if (monitor == nullptr || !GDK_IS_X11_MONITOR(monitor)) return std::nullopt;
  GdkRectangle area;
  gdk_x11_monitor_get_workarea(monitor, &area);
  return area;
}

GdkMonitor* x11_primary_monitor(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_primary_monitor(display);
}

void x11_end_waiting_selection_read(GdkDisplay* display, const char* selection,
                                    const char* target) {
  if (!GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  // Reads ask for their answer on the display's leader window: "none", sent there, is the
  // answer an owner gives when it has nothing.
  const Window leader = gdk_x11_surface_get_xid(gdk_x11_display_get_default_group(display));
  XEvent event{};
  event.xselection.type = SelectionNotify;
  event.xselection.display = xdisplay;
  event.xselection.requestor = leader;
  event.xselection.selection = gdk_x11_get_xatom_by_name_for_display(display, selection);
  event.xselection.target = gdk_x11_get_xatom_by_name_for_display(display, target);
  // A property of None is what tells the waiting read that the owner had nothing to give.
  event.xselection.property = None;
  event.xselection.time = CurrentTime;
  XSendEvent(xdisplay, leader, False, NoEventMask, &event);
  XFlush(xdisplay);
}

}  // namespace morva::platform::gtk
