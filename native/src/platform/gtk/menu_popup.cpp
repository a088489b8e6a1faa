#include "platform/gtk/menu_popup.hpp"

#include <map>
#include <memory>
#include <string>

#include "platform/gtk/menu_entries.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/gtk/window_state.hpp"

namespace morva::platform::gtk {
namespace {

struct Shown {
  // A reference of our own, so the pointer stays good whatever happens to the popover's parent.
  Owned<GtkWidget> popover;
  std::unique_ptr<PageActions> actions;
};

// Lives as long as the process: its actions belong to the application, which is gone before
// static objects would be destroyed.
Shown& shown() {
  static Shown* s = new Shown;
  return *s;
}

// Takes the popover off its anchor and lets it go, if it is still the one shown.
void forget(GtkWidget* popover) {
  Shown& s = shown();
  if (s.popover.get() != popover) return;
  const Owned<GtkWidget> gone = std::move(s.popover);
  gtk_widget_unparent(gone.get());
}

void on_closed(GtkWidget* popover, gpointer) {
  // Chosen items are activated after the popover closes: the actions stay until the next popup.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer p) {
        forget(static_cast<Owned<GtkWidget>*>(p)->get());
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Owned<GtkWidget>>(take_ref(GTK_WIDGET(popover))).release(),
      deleter_for<Owned<GtkWidget>>());
}

// The anchor is going with its window. A child left on a parent that is finalised keeps a
// pointer to it, so the popover leaves first.
void on_anchor_destroyed(GtkWidget*, GtkWidget* popover) { forget(popover); }

}  // namespace

void popup_menu(GtkApplication* app, GtkWindow* window, const MenuPopupSpec& menu) {
  Shown& s = shown();
  if (s.popover) {
    GtkWidget* old = s.popover.get();
    gtk_popover_popdown(GTK_POPOVER(old));
    forget(old);
  }
  s.actions = std::make_unique<PageActions>(app, "popup-item");
  s.actions->set_handler(menu.on_page_item);

  const Owned<GMenu> model(g_menu_new());
  std::map<std::string, std::string> accelerators;  // shown by the bar's shortcuts only
  append_entries(model.get(), menu.entries, *s.actions, accelerators);
  GtkWidget* anchor = window_content(window);
  if (anchor == nullptr) anchor = GTK_WIDGET(window);
  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
  gtk_widget_set_parent(popover, anchor);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);

  graphene_point_t at{0, 0};
  if (menu.at) {
    // The point is the window's, in device pixels; the popover points into the content.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    double x = 0;
    double y = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(window), anchor,
                                     static_cast<double>(menu.at->x) / scale,
                                     static_cast<double>(menu.at->y) / scale, &x, &y);
    at = {static_cast<float>(x), static_cast<float>(y)};
  } else if (auto pointer = pointer_over(window, anchor)) {
    at = *pointer;
  }
  const GdkRectangle rect{static_cast<int>(at.x), static_cast<int>(at.y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &rect);
  connect<on_closed>(popover, "closed");
  // Disconnected by itself once the popover is finalised.
  connect_object<on_anchor_destroyed>(anchor, "destroy", popover);
  s.popover = take_ref(popover);
  gtk_popover_popup(GTK_POPOVER(popover));
}

}  // namespace morva::platform::gtk
