#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/menu.hpp"

namespace morva::platform::gtk {

// The actions behind page-built entries of one menu: one action per entry in the application's
// action map, named after `prefix` and a number, all removed again when the menu that made them
// is replaced (clear) or goes away (destructor).
class PageActions {
 public:
  PageActions(GtkApplication* app, std::string prefix) : app_(app), prefix_(std::move(prefix)) {}
  ~PageActions() { clear(); }
  PageActions(const PageActions&) = delete;
  PageActions& operator=(const PageActions&) = delete;

  // Where chosen entries are reported.
  void set_handler(std::function<void(const std::string&)> on_item) {
    on_item_ = std::move(on_item);
  }
  // Adds the action of `entry`; its detailed name ("app.…").
  std::string add(const MenuEntry& entry);
  void clear();

 private:
  // What one action reports when it is activated.
  struct ActionRecord;
  static void on_activate(GSimpleAction* action, GVariant*, ActionRecord* record);

  GtkApplication* app_;
  std::string prefix_;
  std::function<void(const std::string&)> on_item_;
  std::vector<std::string> names_;
  unsigned next_ = 0;
};

// The name of the application action that performs `command`, or null for none.
const char* command_action_name(MenuCommand command);

// Appends `entries` to `menu`: separators split sections, submenus nest, built-in commands go
// to their application actions and page-built entries to actions made in `page`. Accelerators
// are collected by detailed action name.
void append_entries(GMenu* menu, const std::vector<MenuEntry>& entries, PageActions& page,
                    std::map<std::string, std::string>& accelerators);

}  // namespace morva::platform::gtk
