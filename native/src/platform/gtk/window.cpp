#include "platform/gtk/window.hpp"

#include <memory>
#include <string>

#include "base/guard.hpp"
#include "platform/gtk/content_size.hpp"
#include "platform/gtk/key_routing.hpp"
#include "platform/gtk/loading_screen.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/gtk/window_state.hpp"
#include "platform/gtk/x11.hpp"

namespace morva::platform::gtk {
namespace {

struct WindowRecord {
  EventSink* sink;
  std::string label;
  WindowIcon icon;
  bool place_centred;
  GtkWidget* content;
  int content_width;
  int content_height;
  bool sized = false;
};

gboolean on_close_request(GtkWindow*, WindowRecord* record) {
  bool keep_open = false;
  guarded("a close request", [&] { keep_open = record->sink->on_close_requested(record->label); });
  return keep_open ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, WindowRecord* record) {
  guarded("a window's end", [&] { record->sink->on_window_destroyed(record->label); });
}

void on_realize(GtkWidget* widget, WindowRecord* record) {
  // Once: after that the size is the user's. Before centring, which needs the whole size.
  if (!record->sized) {
    record->sized = true;
    fit_default_size_to_content(GTK_WINDOW(widget), record->content, record->content_width,
                                record->content_height);
  }
  // Both only mean something on X11; elsewhere they do nothing.
  set_x11_icon(GTK_WINDOW(widget), record->icon);
  if (record->place_centred) center_x11_window(GTK_WINDOW(widget));
}

}  // namespace

GtkWindow* create_window(GtkApplication* app, const WindowSpec& spec, EventSink& sink) {
  const WindowSettings& s = *spec.settings;
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  // GTK 4 leaves the application's menu bar hidden unless asked.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  // The page sees a key before the menu bar's shortcuts, which act on what it leaves.
  let_pages_see_keys_first(window);
  gtk_window_set_title(window, s.title.c_str());
  gtk_window_set_icon_name(window, spec.app_identifier.c_str());
  // The content size, until the window knows what it draws around the view (see on_realize).
  gtk_window_set_default_size(window, static_cast<int>(s.width), static_cast<int>(s.height));
  gtk_window_set_resizable(window, s.resizable);
  gtk_window_set_decorated(window, s.decorations);
  gtk_window_set_deletable(window, s.closable);
  // The content area: the loading screen, and over it the web view once it is made.
  GtkWidget* content = gtk_overlay_new();
  if (s.min_width || s.min_height) {
    gtk_widget_set_size_request(content, static_cast<int>(s.min_width.value_or(-1)),
                                static_cast<int>(s.min_height.value_or(-1)));
  }
  gtk_widget_set_vexpand(content, TRUE);
  gtk_widget_set_hexpand(content, TRUE);
  if (spec.loading_screen) {
    gtk_overlay_set_child(GTK_OVERLAY(content), loading_screen_new(*spec.loading_screen));
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(box), content);
  gtk_window_set_child(window, box);
  tag_window(window, s.label, content);

  // No position of its own: centred when created (`center` only asks for it again).
  const bool place_centred = !s.x || !s.y || s.center;
  auto owned_record = std::make_unique<WindowRecord>(
      WindowRecord{&sink, s.label, spec.icon, place_centred, content, static_cast<int>(s.width),
                   static_cast<int>(s.height)});
  // Owned by the close-request connection, which lasts as long as the window, as do the other two.
  WindowRecord* record = owned_record.get();
  connect_owned<on_close_request>(window, "close-request", std::move(owned_record));
  connect<on_destroy>(GTK_WIDGET(window), "destroy", record);
  connect<on_realize>(GTK_WIDGET(window), "realize", record);
  return window;
}

void show_window(GtkWindow* window, const WindowSettings& s) {
  if (s.maximized) gtk_window_maximize(window);
  if (s.fullscreen) gtk_window_fullscreen(window);
  if (s.visible) gtk_window_present(window);
}

void put_web_view(GtkWindow* window, const WindowSettings& s, WebKitWebView* view) {
  GtkWidget* content = window_content(window);
  GtkWidget* screen = gtk_overlay_get_child(GTK_OVERLAY(content));
  gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
  gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(content), GTK_WIDGET(view));
  // The view's own size request counts, as if it were the content itself.
  gtk_overlay_set_measure_overlay(GTK_OVERLAY(content), GTK_WIDGET(view), TRUE);
  if (screen != nullptr) show_through_until_left(screen, view);
  if (s.visible && s.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
}

}  // namespace morva::platform::gtk
