/*
 * Builds the application's single menu bar model from each installed spec and carries out the
 * built-in commands its items trigger. install clears the previous page-built actions, makes any
 * missing application actions for built-in commands, rebuilds every submenu into the same GMenu,
 * and then resets and reapplies the shortcuts. A built-in action's activation goes through
 * on_action to MenuBar::perform. perform handles the application-wide commands itself and hands
 * the rest to the active window, whose web view is found by walking its widget tree. Each built-in
 * action's data holds a raw pointer to the bar.
 */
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
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// Depth-first search in child order that returns the first web view found, or null. A null widget
// also gives null.
WebKitWebView* find_web_view(GtkWidget* widget) {
  if (widget == nullptr) return nullptr;
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (WebKitWebView* view = find_web_view(child)) return view;
  }
  return nullptr;
}

// A window without a web view makes an editing command do nothing.
void edit(GtkWindow* window, const char* command) {
  if (WebKitWebView* view = find_web_view(GTK_WIDGET(window))) {
    webkit_web_view_execute_editing_command(view, command);
  }
}

// The engine's name for an editing command, or null for a command that is not one.
const char* editing_command(MenuCommand command) {
  switch (command) {
    case MenuCommand::kUndo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case MenuCommand::kRedo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case MenuCommand::kCut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case MenuCommand::kCopy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case MenuCommand::kSelectAll:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
      return nullptr;
  }
}

// The commands that act on one window, the active one.
void act_on_window(GtkWindow* window, MenuCommand command) {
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
    case MenuCommand::kPaste:
      // Through Morva, so that the page's paste event carries what is pasted.
      if (WebKitWebView* view = find_web_view(GTK_WIDGET(window))) paste_into(view);
      break;
    // Undo, redo, cut, copy and select-all reach the engine here; any other command has no editing
    // name and is ignored.
    default:
      if (const char* editing = editing_command(command)) edit(window, editing);
      break;
  }
}

// Handed to connect_owned with each built-in action's activate handler; `bar` is not owned.
struct ActionData {
  MenuBar* bar;
  MenuCommand command;
};

void on_action(GSimpleAction*, GVariant*, ActionData* action) {
  guarded("a menu command", [&] { action->bar->perform(action->command); });
}

}  // namespace

void MenuBar::perform(MenuCommand command) {
  // May be null when no window is active. Only the default branch checks it; About passes it on as
  // it is.
  GtkWindow* window = gtk_application_get_active_window(app_);
  switch (command) {
    case MenuCommand::kNone:
    case MenuCommand::kHideOthers:
      return;  // Linux desktops have no such thing
    case MenuCommand::kAbout:
      show_about_dialog(window, about_);
      return;
    case MenuCommand::kQuit:
      quit_();
      return;
    case MenuCommand::kHide:
      // Hide minimizes every application window, not just the active one.
      for (GList* w = gtk_application_get_windows(app_); w != nullptr; w = w->next) {
        gtk_window_minimize(GTK_WINDOW(w->data));
      }
      return;
    default:
      if (window != nullptr) act_on_window(window, command);
      return;
  }
}

MenuBar::MenuBar(GtkApplication* app, std::function<void()> quit)
    : app_(app), quit_(std::move(quit)), page_(app, "bar-item"), bar_(g_menu_new()) {
  gtk_application_set_menubar(app_, G_MENU_MODEL(bar_.get()));
}

// The built-in commands' actions, made once each, the first time a bar names them.
void MenuBar::add_command_actions(const MenuBarSpec& menu) {
  // Flattens the whole entry tree depth-first, nested children included. The pointers stay valid
  // only while `menu` lives, which is this call. The lambda takes itself as `self` so that it can
  // recurse.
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
    // Entries with a page item get page actions instead, even when they also name a command. kNone
    // has no action name.
    if (name == nullptr || !entry->page_item.empty()) continue;
    // An action made for an earlier bar is kept and reused, so repeated installs never add it
    // twice.
    if (g_action_map_lookup_action(G_ACTION_MAP(app_), name) == nullptr) {
      const Owned<GSimpleAction> action(g_simple_action_new(name, nullptr));
      connect_owned<on_action>(action.get(), "activate",
                               std::make_unique<ActionData>(ActionData{this, entry->command}));
      g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action.get()));
    }
  }
}

void MenuBar::install(const MenuBarSpec& menu) {
  about_ = menu.about;
  // Must run before append_entries, which makes the new page actions. Clearing removes the old
  // ones and their shortcuts.
  page_.clear();
  page_.set_handler(menu.on_page_item);
  add_command_actions(menu);

  std::map<std::string, std::string> accelerators;
  // Emptying and refilling the same model lets windows that already exist follow the new bar.
  g_menu_remove_all(bar_.get());
  for (const auto& sub : menu.submenus) {
    const Owned<GMenu> submenu(g_menu_new());
    append_entries(submenu.get(), sub.entries, page_, accelerators);
    g_menu_append_submenu(bar_.get(), sub.title.c_str(), G_MENU_MODEL(submenu.get()));
  }
  // A replaced bar takes its shortcuts with it.
  const char* none[] = {nullptr};
  // Every command in this list has an action name, so the concatenation below never meets null.
  for (MenuCommand command :
       {MenuCommand::kAbout, MenuCommand::kHide, MenuCommand::kHideOthers, MenuCommand::kQuit,
        MenuCommand::kCloseWindow, MenuCommand::kUndo, MenuCommand::kRedo, MenuCommand::kCut,
        MenuCommand::kCopy, MenuCommand::kPaste, MenuCommand::kSelectAll,
        MenuCommand::kToggleFullScreen, MenuCommand::kMinimize, MenuCommand::kZoom}) {
    const std::string detailed = std::string("app.") + command_action_name(command);
    gtk_application_set_accels_for_action(app_, detailed.c_str(), none);
  }
  // Applied after the reset, so only the new bar's shortcuts remain, one per action.
  for (const auto& [action, accel] : accelerators) {
    const char* accels[] = {accel.c_str(), nullptr};
    gtk_application_set_accels_for_action(app_, action.c_str(), accels);
  }
}

}  // namespace morva::platform::gtk
