#include "platform/gtk/menu_bar.hpp"

#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/guard.hpp"
#include "platform/gtk/about_dialog.hpp"
#include "platform/gtk/clipboard_paste.hpp"
#include "platform/gtk/menu_entries.hpp"

namespace morva::platform::gtk {
namespace {

struct MenuState {
  GtkApplication* app;
  AboutSpec about;
  std::function<void()> quit;
};

WebKitWebView* find_web_view(GtkWidget* widget) {
  if (widget == nullptr) return nullptr;
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (WebKitWebView* view = find_web_view(child)) return view;
  }
  return nullptr;
}

void edit(GtkWindow* window, const char* command) {
  if (WebKitWebView* view = find_web_view(GTK_WIDGET(window))) {
    webkit_web_view_execute_editing_command(view, command);
  }
}

void perform(MenuState& state, MenuCommand command) {
  GtkWindow* window = gtk_application_get_active_window(state.app);
  switch (command) {
    case MenuCommand::kNone:
    case MenuCommand::kHideOthers:
      return;  // Linux desktops have no such thing
    case MenuCommand::kAbout:
      show_about_dialog(window, state.about);
      return;
    case MenuCommand::kQuit:
      state.quit();
      return;
    case MenuCommand::kHide:
      for (GList* w = gtk_application_get_windows(state.app); w != nullptr; w = w->next) {
        gtk_window_minimize(GTK_WINDOW(w->data));
      }
      return;
    default:
      break;
  }
  if (window == nullptr) return;
  switch (command) {
    // As if its close button were pressed: the close request decides.
    case MenuCommand::kCloseWindow:
      gtk_window_close(window);
      break;
    case MenuCommand::kMinimize:
      gtk_window_minimize(window);
      break;
    case MenuCommand::kZoom:
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      break;
    case MenuCommand::kToggleFullScreen:
      if (gtk_window_is_fullscreen(window)) {
        gtk_window_unfullscreen(window);
      } else {
        gtk_window_fullscreen(window);
      }
      break;
    case MenuCommand::kUndo:
      edit(window, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case MenuCommand::kRedo:
      edit(window, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case MenuCommand::kCut:
      edit(window, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case MenuCommand::kCopy:
      edit(window, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case MenuCommand::kPaste:
      if (WebKitWebView* view = find_web_view(GTK_WIDGET(window))) paste_into(view);
      break;
    case MenuCommand::kSelectAll:
      edit(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    default:
      break;
  }
}

struct ActionData {
  MenuState* state;
  MenuCommand command;
};

void on_action(GSimpleAction*, GVariant*, gpointer data) {
  auto* action = static_cast<ActionData*>(data);
  guarded("a menu command", [&] { perform(*action->state, action->command); });
}

}  // namespace

void install_menu_bar(GtkApplication* app, const MenuBarSpec& menu, std::function<void()> quit) {
  // Lives as long as the application: the built-in actions keep pointing at it when a page
  // replaces the bar.
  static MenuState* state = nullptr;
  static PageActions* page = nullptr;
  if (state == nullptr) {
    state = new MenuState{app, menu.about, std::move(quit)};
    page = new PageActions(app, "bar-item");
  } else {
    state->about = menu.about;
  }
  page->clear();
  page->set_handler(menu.on_page_item);

  std::map<std::string, std::string> accelerators;
  // The built-in commands' actions, made once.
  std::vector<const MenuEntry*> all;
  auto collect = [&](auto& self, const std::vector<MenuEntry>& entries) -> void {
    for (const auto& entry : entries) {
      all.push_back(&entry);
      self(self, entry.children);
    }
  };
  for (const auto& sub : menu.submenus) collect(collect, sub.entries);
  for (const MenuEntry* entry : all) {
    const char* name = command_action_name(entry->command);
    if (name == nullptr || !entry->page_item.empty()) continue;
    if (g_action_map_lookup_action(G_ACTION_MAP(app), name) == nullptr) {
      GSimpleAction* action = g_simple_action_new(name, nullptr);
      g_signal_connect_data(
          action, "activate", G_CALLBACK(on_action), new ActionData{state, entry->command},
          [](gpointer d, GClosure*) { delete static_cast<ActionData*>(d); }, GConnectFlags{});
      g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
      g_object_unref(action);
    }
  }

  // One model for the life of the application: windows draw the bar from it and follow its
  // changes, while a model set in its place would reach only windows made afterwards.
  static GMenu* bar = nullptr;
  const bool first = bar == nullptr;
  if (first) bar = g_menu_new();
  g_menu_remove_all(bar);
  for (const auto& sub : menu.submenus) {
    GMenu* submenu = g_menu_new();
    append_entries(submenu, sub.entries, *page, accelerators);
    g_menu_append_submenu(bar, sub.title.c_str(), G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  }
  // A replaced bar takes its shortcuts with it.
  const char* none[] = {nullptr};
  for (MenuCommand command :
       {MenuCommand::kAbout, MenuCommand::kHide, MenuCommand::kHideOthers, MenuCommand::kQuit,
        MenuCommand::kCloseWindow, MenuCommand::kUndo, MenuCommand::kRedo, MenuCommand::kCut,
        MenuCommand::kCopy, MenuCommand::kPaste, MenuCommand::kSelectAll,
        MenuCommand::kToggleFullScreen, MenuCommand::kMinimize, MenuCommand::kZoom}) {
    const std::string detailed = std::string("app.") + command_action_name(command);
    gtk_application_set_accels_for_action(app, detailed.c_str(), none);
  }
  for (const auto& [action, accel] : accelerators) {
    const char* accels[] = {accel.c_str(), nullptr};
    gtk_application_set_accels_for_action(app, action.c_str(), accels);
  }
  if (first) gtk_application_set_menubar(app, G_MENU_MODEL(bar));
}

}  // namespace morva::platform::gtk
