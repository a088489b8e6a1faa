#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/gtk/menu_entries.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/menu.hpp"

namespace morva::platform::gtk {

// The application's menu bar, which every application window shows: one model for the life of
// the application, drawn again from each bar a page installs. Commands that end the app go to
// `quit`; the rest act on the active window or its web view. The built-in commands' actions
// point at it, so it lives as long as the application's actions can be activated.
class MenuBar {
 public:
  MenuBar(GtkApplication* app, std::function<void()> quit);
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // Draws `menu` and binds each item's command and accelerator; a bar installed before is
  // replaced, with its shortcuts.
  void install(const MenuBarSpec& menu);

  // What a built-in command does.
  void perform(MenuCommand command);

 private:
  void add_command_actions(const MenuBarSpec& menu);

  GtkApplication* app_;
  std::function<void()> quit_;
  AboutSpec about_;
  PageActions page_;
  // Windows draw the bar from this model and follow its changes, while a model set in its place
  // would reach only windows made afterwards.
  Owned<GMenu> bar_;
};

}  // namespace morva::platform::gtk
