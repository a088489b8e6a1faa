#pragma once

// The menu bar as the backend draws it: plain data that the core builds (desktop/menu_model).
// The backend renders each item and, when one is chosen, performs its command on the focused
// window or web view; it decides nothing about what the menu holds.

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
};

struct SubmenuSpec {
  std::string id;  // empty, or the fixed identifier of the Window or Help menu
  std::string title;
  std::vector<MenuEntry> entries;
};

struct MenuBarSpec {
  std::vector<SubmenuSpec> submenus;  // left to right
  AboutSpec about;
};

}  // namespace morva::platform
