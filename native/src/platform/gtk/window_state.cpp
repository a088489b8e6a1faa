/*
 * Reads a GTK window's geometry, flags and monitors in physical pixels, and moves or maximises it
 * on request. tag_window stores a window's label and content widget as object data, and
 * find_window, window_content and window_state read that data back, so a window must be tagged
 * before it can be found or its view measured. Logical sizes from GTK are multiplied by the
 * surface's scale factor. Screen positions come from the X11 helpers; when those give nothing, the
 * position is reported as unknown or the result is empty.
 */
#include "platform/gtk/window_state.hpp"

#include "platform/gtk/owned.hpp"
#include "platform/gtk/x11.hpp"

namespace morva::platform::gtk {
namespace {

constexpr const char* kLabelKey = "morva-window-label";
constexpr const char* kContentKey = "morva-window-content";

// Uses the surface's factor once the window is realized, and the widget's own factor before that,
// so an unmapped window still gets a scale.
int scale_of(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface != nullptr ? gdk_surface_get_scale_factor(surface)
                            : gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

// Example: the rectangle (10, 20, 100×50) at scale 2 becomes (20, 40, 200×100).
PixelRect scaled(const GdkRectangle& r, int scale) {
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

// Where the window widget's top left corner sits on the screen. A client-side frame draws a
// shadow around the window inside its surface; the surface transform skips it.
std::optional<PixelPoint> window_origin(GtkWindow* window, int scale) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr) return std::nullopt;
  auto root = x11_surface_position(surface);
  if (!root) return std::nullopt;
  double sx = 0;
  double sy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
  // The transform is in logical units, so it is scaled before it is added. Example: root (500,
  // 300), shadow offset (12, 12), scale 2 gives (524, 324).
  return PixelPoint{root->x + static_cast<int>(sx * scale), root->y + static_cast<int>(sy * scale)};
}

MonitorInfo monitor_info(GdkMonitor* monitor, bool primary) {
  MonitorInfo info;
  const char* connector = gdk_monitor_get_connector(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // Prefers the connector, then the model, then an empty name.
  info.name = connector != nullptr ? connector : (model != nullptr ? model : "");
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  info.area = scaled(area, scale);
  // The work area comes from X11 when it is known, and otherwise is the monitor's whole area.
  info.work_area = scaled(x11_work_area(monitor).value_or(area), scale);
  info.scale_factor = scale;
  info.primary = primary;
  return info;
}

// Gives X11's primary monitor, else the first listed monitor, else null when the display lists
// none.
GdkMonitor* primary_of(GdkDisplay* display) {
  if (GdkMonitor* primary = x11_primary_monitor(display)) return primary;
  GListModel* list = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(list) == 0) return nullptr;
  // The list keeps its own reference, which outlives the caller's use.
  const Owned<GdkMonitor> first(GDK_MONITOR(g_list_model_get_item(list, 0)));
  return first.get();
}

GdkDevice* pointer_of(GdkDisplay* display) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  return seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
}

}  // namespace

// The widget is stored as a plain pointer with no reference taken, while the label is attached as
// text that the window owns.
void tag_window(GtkWindow* window, const std::string& label, GtkWidget* view) {
  attach_text(window, kLabelKey, label);
  g_object_set_data(G_OBJECT(window), kContentKey, view);
}

// Windows without a label are skipped. If two windows share a label, the first one in the
// application's list wins.
GtkWindow* find_window(GtkApplication* app, const std::string& label) {
  for (GList* w = gtk_application_get_windows(app); w != nullptr; w = w->next) {
    const auto* tag = static_cast<const char*>(g_object_get_data(G_OBJECT(w->data), kLabelKey));
    if (tag != nullptr && label == tag) return GTK_WINDOW(w->data);
  }
  return nullptr;
}

GtkWidget* window_content(GtkWindow* window) {
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kContentKey));
}

WindowState window_state(GtkWindow* window) {
  WindowState s;
  const int scale = scale_of(window);
  s.scale_factor = scale;
  const char* title = gtk_window_get_title(window);
  s.title = title != nullptr ? title : "";

  const auto origin = window_origin(window, scale);
  s.position_known = origin.has_value();
  // With no known position, outer and inner are placed at (0, 0); position_known tells callers not
  // to trust them.
  const PixelPoint at = origin.value_or(PixelPoint{});
  s.outer = {at.x, at.y, gtk_widget_get_width(GTK_WIDGET(window)) * scale,
             gtk_widget_get_height(GTK_WIDGET(window)) * scale};
  if (GtkWidget* view = window_content(window)) {
    graphene_rect_t bounds;
    // If the bounds cannot be computed, web_view keeps its WindowState default.
    if (gtk_widget_compute_bounds(view, GTK_WIDGET(window), &bounds)) {
      s.web_view = {static_cast<int>(bounds.origin.x * scale),
                    static_cast<int>(bounds.origin.y * scale),
                    static_cast<int>(bounds.size.width * scale),
                    static_cast<int>(bounds.size.height * scale)};
    }
  } else {
    // With no content widget tagged, the whole window counts as the view.
    s.web_view = {0, 0, s.outer.width, s.outer.height};
  }
  // The view's screen rectangle is the window origin plus the view's offset. Example: origin (100,
  // 50) and view (0, 30, 800×600) give (100, 80, 800×600).
  s.inner = {at.x + s.web_view.x, at.y + s.web_view.y, s.web_view.width, s.web_view.height};

  s.focused = gtk_window_is_active(window);
  s.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  s.decorated = gtk_window_get_decorated(window);
  s.resizable = gtk_window_get_resizable(window);
  s.maximized = gtk_window_is_maximized(window);
  s.fullscreen = gtk_window_is_fullscreen(window);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // Minimised is only read from a toplevel surface; otherwise it keeps its default.
  if (surface != nullptr && GDK_IS_TOPLEVEL(surface)) {
    s.minimized =
        (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
  }
  s.closable = gtk_window_get_deletable(window);
  // GTK maximises only windows that can be resized, and every window can be minimised.
  s.maximizable = s.resizable;
  s.minimizable = true;
  // Never read from the window; always reported as false.
  s.always_on_top = false;
  s.enabled = gtk_widget_get_sensitive(GTK_WIDGET(window));
  gboolean dark = FALSE;
  // The application-wide GTK preference, the same for every window.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  s.dark = dark;
  return s;
}

std::vector<MonitorInfo> monitors(GdkDisplay* display) {
  std::vector<MonitorInfo> out;
  if (display == nullptr) return out;
  GdkMonitor* primary = primary_of(display);
  GListModel* list = gdk_display_get_monitors(display);
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    const Owned<GdkMonitor> monitor(GDK_MONITOR(g_list_model_get_item(list, i)));
    // Primary is matched by pointer identity with primary_of's result. The monitor reference is
    // dropped only after its info has been copied.
    out.push_back(monitor_info(monitor.get(), monitor.get() == primary));
  }
  return out;
}

std::optional<MonitorInfo> window_monitor(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr) return std::nullopt;
  GdkDisplay* display = gdk_surface_get_display(surface);
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface);
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor, monitor == primary_of(display));
}

std::optional<graphene_point_t> pointer_over(GtkWindow* window, GtkWidget* widget) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr) return std::nullopt;
  GdkDevice* pointer = pointer_of(gdk_surface_get_display(surface));
  double x = 0;
  double y = 0;
  // The position is relative to the surface, including any client-side shadow.
  if (pointer == nullptr || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) {
    return std::nullopt;
  }
  double sx = 0;
  double sy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
  double wx = 0;
  double wy = 0;
  // Subtracting the transform turns surface coordinates into window coordinates before they are
  // translated into the widget's.
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(window), widget, x - sx, y - sy, &wx, &wy)) {
    return std::nullopt;
  }
  return graphene_point_t{static_cast<float>(wx), static_cast<float>(wy)};
}

std::optional<PixelPoint> cursor_position(GtkWindow* window) {
  GdkDisplay* display =
      window != nullptr ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default();
  // X11 gives a screen position. Without it, the fallback is the pointer relative to the window,
  // so it is not a screen position. Example: pointer at (40, 10) logical, scale 2 gives (80, 20).
  if (auto on_screen = x11_pointer_position(display)) return on_screen;
  if (window == nullptr) return std::nullopt;
  auto over = pointer_over(window, GTK_WIDGET(window));
  if (!over) return std::nullopt;
  const int scale = scale_of(window);
  return PixelPoint{static_cast<int>(over->x * scale), static_cast<int>(over->y * scale)};
}

void toggle_maximize(GtkWindow* window) {
  // A window that cannot be resized is left as it is, matching maximizable in window_state.
  if (!gtk_window_get_resizable(window)) return;
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

bool start_dragging(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return false;
  GdkDevice* pointer = pointer_of(gdk_surface_get_display(surface));
  double x = 0;
  double y = 0;
  // Returns false when the window is unrealized, is not a toplevel, has no pointer, or the
  // pointer's position is unknown. The move starts from the pointer's current surface position.
  if (pointer == nullptr || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) {
    return false;
  }
  // The press that asked for it is the page's: the window system takes over from here on, as
  // when the title bar is pressed.
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, GDK_BUTTON_PRIMARY, x, y,
                          GDK_CURRENT_TIME);
  return true;
}

}  // namespace morva::platform::gtk
