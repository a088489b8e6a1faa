// Keys go to the page first and to the menu bar's shortcuts second.
//
// GTK runs an application's shortcuts in the window's capture phase, before the focused widget
// sees the key, so a page would never see a key that the menu bar also binds. WebKitGTK, for its
// part, takes every key press in the web view at once and sends it to the page's process; a key
// the page neither prevents nor uses for one of the engine's own editing keys comes back from
// there unhandled, and the view puts the same event back into GTK's queue
// (gdk_display_put_event). On that second delivery the view lets it pass on to its parents. With
// the shortcuts moved to the bubble phase they therefore meet a key in a web view only on its
// second delivery, once the page has had it. A key aimed at no web view reaches them as before.
// The engine itself takes Ctrl+A, Ctrl+X, Ctrl+C and Ctrl+V (its own editing keys, in editable
// text or not): those never come back, so the menu's Cut, Copy, Paste and Select All run only
// when chosen from the menu.
//
// The page also keeps the keyboard focus through a use of the menu bar. GTK 4.8's menu bar takes
// the focus when the pointer merely passes over one of its titles (set_active_item grabs it for
// the title) and leaves it on the title once a menu opened from there closes: the user's typing
// would then go nowhere until they clicked into the page again.

#include "platform/gtk/key_routing.hpp"

#include <webkit/webkit.h>

#include <cstring>

#include "base/guard.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// The name GTK gives the controller that runs the application's shortcuts in each of its
// windows (gtk_window_set_application).
constexpr const char* kApplicationShortcuts = "gtk-application-shortcuts";
constexpr const char* kFocusKey = "morva-page-focus";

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

// The web view that last had the window's focus; it may go before the window does.
struct PageFocus {
  PageFocus() { g_weak_ref_init(&view, nullptr); }
  ~PageFocus() { g_weak_ref_clear(&view); }
  PageFocus(const PageFocus&) = delete;
  PageFocus& operator=(const PageFocus&) = delete;
  GWeakRef view;
};

void on_focus_changed(GtkWindow* window, GParamSpec*, PageFocus* state) {
  guarded("a focus change", [&] {
    GtkWidget* focus = gtk_window_get_focus(window);
    if (focus == nullptr) return;
    if (GtkWidget* view = gtk_widget_get_ancestor(focus, WEBKIT_TYPE_WEB_VIEW)) {
      g_weak_ref_set(&state->view, view);
      return;
    }
    // A title of the bar itself, not an item of a menu open under it (menus are popovers).
    const bool bar_title = gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR) != nullptr &&
                           gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) == nullptr;
    if (!bar_title) return;
    g_autoptr(GtkWidget) view = GTK_WIDGET(g_weak_ref_get(&state->view));
    if (view != nullptr && gtk_widget_get_root(view) == GTK_ROOT(window)) {
      gtk_widget_grab_focus(view);
    }
  });
}

}  // namespace

void let_pages_see_keys_first(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  g_autoptr(GtkEventController) shortcuts = application_shortcuts(widget);
  if (shortcuts != nullptr) {
    // The window files a shortcut controller under its phase when the controller is added and
    // does not follow a later change of phase (GTK 4.8), so it is taken out and added anew.
    gtk_widget_remove_controller(widget, shortcuts);
    gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_BUBBLE);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(g_object_ref(shortcuts)));
  }
  // The window owns the state, and its signal handlers go with it.
  PageFocus* state = attach_owned(window, kFocusKey, std::make_unique<PageFocus>());
  connect<on_focus_changed>(window, "notify::focus-widget", state);
}

}  // namespace morva::platform::gtk
