/*
 * Maps built-in menu commands to application action names and turns a tree of menu entries into
 * GMenu sections. Page-built entries get their own numbered actions through PageActions::add.
 * Their activation goes through on_activate, which flips a check item's state and then reports the
 * entry's page item to the handler. clear removes those actions and their shortcuts again.
 */
#include "platform/gtk/menu_entries.hpp"

#include <memory>

#include "base/guard.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
// Passed to connect_owned with each page action. `owner` is not owned, `page_item` is copied from
// the entry, and `check` marks a stateful action.
struct PageActions::ActionRecord {
  PageActions* owner;
  std::string page_item;
  bool check;
};

// Each command other than kNone has a distinct name. The final return covers values outside the
// enum.
const char* command_action_name(MenuCommand command) {
  switch (command) {
    case MenuCommand::kNone:
      return nullptr;
    case MenuCommand::kAbout:
      return "about";
    case MenuCommand::kHide:
      return "hide";
    case MenuCommand::kHideOthers:
      return "hide-others";
    case MenuCommand::kQuit:
      return "quit";
    case MenuCommand::kCloseWindow:
      return "close-window";
    case MenuCommand::kUndo:
      return "undo";
    case MenuCommand::kRedo:
      return "redo";
    case MenuCommand::kCut:
      return "cut";
    case MenuCommand::kCopy:
      return "copy";
    case MenuCommand::kPaste:
      return "paste";
    case MenuCommand::kSelectAll:
      return "select-all";
    case MenuCommand::kToggleFullScreen:
      return "toggle-full-screen";
    case MenuCommand::kMinimize:
      return "minimize";
    case MenuCommand::kZoom:
      return "zoom";
  }
  return nullptr;
}

std::string PageActions::add(const MenuEntry& entry) {
  // With prefix "bar-item" and next_ at 3, the action is "bar-item-3" and the result
  // "app.bar-item-3". next_ is never reset, so clear never leads to a name being reused.
  const std::string name = prefix_ + "-" + std::to_string(next_++);
  // Only an entry with a checked value gets a boolean state, starting at that value.
  const Owned<GSimpleAction> action(
      entry.checked ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                                   g_variant_new_boolean(*entry.checked))
                    : g_simple_action_new(name.c_str(), nullptr));
  g_simple_action_set_enabled(action.get(), entry.enabled);
  connect_owned<on_activate>(action.get(), "activate",
                             std::make_unique<ActionRecord>(
                                 ActionRecord{this, entry.page_item, entry.checked.has_value()}));
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action.get()));
  names_.push_back(name);
  return "app." + name;
}

void PageActions::clear() {
  for (const auto& name : names_) {
    const std::string detailed = "app." + name;
    const char* none[] = {nullptr};
    gtk_application_set_accels_for_action(app_, detailed.c_str(), none);
    g_action_map_remove_action(G_ACTION_MAP(app_), name.c_str());
  }
  names_.clear();
}

// A check item goes from true to false, or from false to true, before the handler hears of it.
void PageActions::on_activate(GSimpleAction* action, GVariant*, ActionRecord* record) {
  if (record->check) {
    const OwnedVariant state(g_action_get_state(G_ACTION(action)));
    const bool now = !g_variant_get_boolean(state.get());
    g_simple_action_set_state(action, g_variant_new_boolean(now));
  }
  // Copied: the handler may replace the menu, and with it this record.
  const std::string item = record->page_item;
  // Copied for the same reason: set_handler may replace on_item_ while it runs.
  auto handler = record->owner->on_item_;
  if (handler) guarded("a page menu item", [&] { handler(item); });
}

void append_entries(GMenu* menu, const std::vector<MenuEntry>& entries, PageActions& page,
                    std::map<std::string, std::string>& accelerators) {
  // Items gather here until a separator or the end closes the section. Empty sections are never
  // appended, so leading or repeated separators add nothing.
  Owned<GMenu> section(g_menu_new());
  auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
      section.reset(g_menu_new());
    }
  };
  for (const auto& entry : entries) {
    // A hidden entry is skipped together with all its children.
    if (!entry.shown) continue;
    if (entry.separator) {
      // GMenu draws separators between sections.
      close_section();
      continue;
    }
    // The nested menu shares `page` and `accelerators`, and it sits in the current section.
    if (entry.submenu) {
      const Owned<GMenu> sub(g_menu_new());
      append_entries(sub.get(), entry.children, page, accelerators);
      g_menu_append_submenu(section.get(), entry.title.c_str(), G_MENU_MODEL(sub.get()));
      continue;
    }
    std::string detailed;
    if (!entry.page_item.empty()) {
      detailed = page.add(entry);
    } else if (const char* name = command_action_name(entry.command)) {
      detailed = std::string("app.") + name;
    } else {
      // An entry with neither a page item nor a named command is dropped.
      continue;
    }
    const Owned<GMenuItem> item(g_menu_item_new(entry.title.c_str(), detailed.c_str()));
    if (!entry.icon.empty()) {
      const Owned<GIcon> icon(g_themed_icon_new(entry.icon.c_str()));
      g_menu_item_set_icon(item.get(), icon.get());
    }
    g_menu_append_item(section.get(), item.get());
    // Keyed by detailed name, so a later entry for the same action overwrites an earlier shortcut.
    if (!entry.accelerator.empty()) accelerators[detailed] = entry.accelerator;
  }
  close_section();
}

}  // namespace morva::platform::gtk
