// Keys go to the page first and to the menu bar's shortcuts second.
//
// GTK runs an application's shortcuts in the window's capture phase, before the focused widget
// sees the key, so a page would never see a key that the menu bar also binds. WebKitGTK, for its
// part, takes every key press in the web view at once and sends it to the page's process; a key
// the page neither prevents nor uses for one of the engine's own editing keys comes back from
// there unhandled, and the view puts the same event back into GTK's queue
// (gdk_display_put_event). On that second delivery the view lets it pass on to its parents. With
// the shortcuts moved to the bubble phase they therefore meet a key in a web view only on its
// second delivery, once the page has had it; a key aimed anywhere else (the menu bar, a window
// without focus) bubbles up to the window at once and meets them as it always did.

#include "platform/gtk/key_routing.hpp"

#include <cstring>

namespace morva::platform::gtk {
namespace {

// The name GTK gives the controller that runs the application's shortcuts in each of its
// windows (gtk_window_set_application).
constexpr const char* kApplicationShortcuts = "gtk-application-shortcuts";

GtkEventController* application_shortcuts(GtkWidget* window) {
  g_autoptr(GListModel) controllers = gtk_widget_observe_controllers(window);
  const guint count = g_list_model_get_n_items(controllers);
  for (guint i = 0; i < count; ++i) {
    g_autoptr(GtkEventController) controller =
        GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
    const char* name = gtk_event_controller_get_name(controller);
    if (name != nullptr && std::strcmp(name, kApplicationShortcuts) == 0) {
      return GTK_EVENT_CONTROLLER(g_steal_pointer(&controller));
    }
  }
  return nullptr;
}

}  // namespace

void let_pages_see_keys_first(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  g_autoptr(GtkEventController) shortcuts = application_shortcuts(widget);
  // Without it (a window outside the application) there is nothing to reorder.
  if (shortcuts == nullptr) return;
  // The window files a shortcut controller under its phase when the controller is added and
  // does not follow a later change of phase (GTK 4.8), so it is taken out and added anew.
  gtk_widget_remove_controller(widget, shortcuts);
  gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_BUBBLE);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(g_object_ref(shortcuts)));
}

}  // namespace morva::platform::gtk
