#pragma once

// The menu bar as the backend draws it: plain data that the core builds (desktop/menu_model).
// The backend renders each item and, when one is chosen, performs its command on the focused
// window or web view; it decides nothing about what the menu holds.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morva::platform {

// What choosing an item does. Each is a platform operation on the application, the focused
// window or the focused web view's content.
enum class MenuCommand {
  kNone,  // a submenu holder or the Services item: nothing to perform
  kAbout,
  kHide,
  kHideOthers,
  kQuit,
  kCloseWindow,
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kSelectAll,
  kToggleFullScreen,
  kMinimize,
  kZoom,
};

// What the About dialog shows; absent fields are left out.
struct AboutSpec {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> copyright;
  std::vector<std::string> authors;
};

struct MenuEntry {
  bool separator = false;
  std::string title;  // already stripped of mnemonics
  MenuCommand command = MenuCommand::kNone;
  std::string accelerator;  // in the toolkit's accelerator syntax ("<Control>q"); empty for none
  bool shown = true;        // false: kept in the model but meaningless on this desktop

  // Entries that pages build. A non-empty `page_item` marks one: choosing it hands the text
  // back through the menu bar's or popup's on_page_item instead of performing `command`.
  std::string page_item;
  bool enabled = true;
  std::optional<bool> checked;  // a check item, with its state
  std::string icon;             // a themed icon's name, empty for none
  bool submenu = false;         // a nested submenu titled `title` holding `children`
  std::vector<MenuEntry> children;
};

struct SubmenuSpec {
  std::string id;  // empty, or the fixed identifier of the Window or Help menu
  std::string title;
  std::vector<MenuEntry> entries;
};

struct MenuBarSpec {
  std::vector<SubmenuSpec> submenus;  // left to right
  AboutSpec about;
  // Called on the main thread with the `page_item` of a chosen page-built entry.
  std::function<void(const std::string& page_item)> on_page_item;
};

}  // namespace morva::platform
