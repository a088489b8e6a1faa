#pragma once

// Menus that pages build: the item tree the menu service keeps, how a page's options become an
// item, and how a tree becomes what the backend draws. Platform-free; the service does the rest.

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/resource_table.hpp"
#include "desktop/menu_model.hpp"
#include "platform/menu.hpp"

namespace morva::services {

enum class MenuKind { kMenu, kSubmenu, kMenuItem, kPredefined, kCheck, kIcon };

std::optional<MenuKind> parse_menu_kind(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);
// Menus and submenus hold items; the rest are items.
inline bool holds_items(MenuKind kind) {
  return kind == MenuKind::kMenu || kind == MenuKind::kSubmenu;
}

// One menu or item, kept in a resource table under `rid`.
struct MenuNode final : Resource {
  MenuKind kind = MenuKind::kMenuItem;
  std::string id;  // the page's name for it; chosen items report it
  std::string text;
  bool enabled = true;
  bool checked = false;                         // check items
  std::string accelerator;                      // in the toolkit's syntax; empty for none
  std::string icon;                             // icon items: a themed icon's name
  std::optional<desktop::ItemKind> predefined;  // predefined items the desktop knows
  bool shown = true;  // false: a predefined item that means nothing on Linux
  std::vector<std::shared_ptr<MenuNode>> items;

  // Where choosing it is reported: the page that built it, the document there (its id) and the
  // channel it gave. The handler goes when that page shows another document.
  std::string page_label;
  std::string document;
  std::optional<std::uint32_t> handler;
  std::uint32_t rid = 0;
  std::string serial;  // unique for the process: how the backend names it back
};

// What a page's options for a new item say.
struct MenuOptions {
  std::optional<std::string> id;
  std::optional<std::string> text;
  std::optional<bool> enabled;
  std::optional<bool> checked;
  std::optional<std::string> accelerator;  // converted
  std::optional<std::string> icon;
  std::optional<std::string> predefined;  // the name of a predefined item
  nlohmann::json items = nlohmann::json::array();
};

// Reads the options of `new` for an item of `kind` (null options: all defaults). Errors name
// the option at fault.
std::expected<MenuOptions, std::string> decode_menu_options(MenuKind kind,
                                                            const nlohmann::json& options);

// The kind an inline item description stands for: `item` → Predefined, `checked` → Check,
// `icon` → Icon, `items` → Submenu, else MenuItem.
MenuKind inline_item_kind(const nlohmann::json& options);

// An accelerator as pages write it ("CmdOrCtrl+Shift+N", "Alt+F4") in the toolkit's syntax
// ("<Control><Shift>n", "<Alt>F4"). The command key is Ctrl on Linux.
std::expected<std::string, std::string> toolkit_accelerator(std::string_view accelerator);

// A predefined item by its page name ("Copy", "SelectAll", "Quit"…). `shown` is false for
// those with no meaning on Linux (kept, never drawn); an unknown name is an error.
struct PredefinedItem {
  std::optional<desktop::ItemKind> kind;  // none for a hidden item the model has no kind for
  bool shown = true;
};
std::expected<PredefinedItem, std::string> predefined_item(std::string_view name);

// Builds a node of `kind` from decoded options (items are added by the caller).
std::expected<std::shared_ptr<MenuNode>, std::string> make_menu_node(MenuKind kind,
                                                                     const MenuOptions& options,
                                                                     std::string_view app_name);

// The default menu bar as page-built menus: a Menu of Submenus of Predefined items.
std::shared_ptr<MenuNode> default_menu_tree(const desktop::MenuBar& bar);

// The most entries one menu shows, the entries of its submenus (at any depth) included. A page
// may put one submenu into several others, and each place shows it again: without a cap a few
// dozen items could stand for billions of entries.
inline constexpr std::size_t kMaxMenuEntries = 1000;

// How many entries `items` make when drawn, every place an item stands in counted; stops
// counting past `limit`, so it is cheap however the items share their submenus.
std::size_t menu_entry_count(const std::vector<std::shared_ptr<MenuNode>>& items,
                             std::size_t limit = kMaxMenuEntries);

// What the backend draws for these items: at most kMaxMenuEntries entries, the first ones in
// drawing order.
std::vector<platform::MenuEntry> menu_entries(const std::vector<std::shared_ptr<MenuNode>>& items);
// A Menu as the menu bar: its submenus, left to right (items outside a submenu have no place in
// a Linux menu bar and are left out).
platform::MenuBarSpec menu_bar_spec(const MenuNode& menu, const platform::AboutSpec& about);

// Whether `item` is `container` or holds it at any depth (adding it would make a loop).
bool contains_node(const MenuNode& item, const MenuNode* container);

// How pages see an item: {rid, kind, id}.
nlohmann::json menu_ref(const MenuNode& node);

}  // namespace morva::services
