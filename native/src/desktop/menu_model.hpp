#pragma once

// The application's default menu bar: application menu, File, Edit, View, Window and Help, built
// once at start-up from the package identity. Platform-free: the backend draws what this builds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/package_identity.hpp"
#include "manifest/settings.hpp"
#include "platform/menu.hpp"

namespace morva::desktop {

enum class ItemKind {
  kAbout,
  kServices,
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
  kSeparator,
};

// Modifier mask of a key equivalent.
enum Modifier : std::uint8_t { kCommand = 1, kShift = 2, kOption = 4, kControl = 8 };

struct KeyEquivalent {
  std::string key;  // one lower-case letter; empty for none
  std::uint8_t modifiers = 0;
  bool operator==(const KeyEquivalent&) const = default;
};

struct AboutInfo {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> short_version;
  std::optional<std::vector<std::string>> authors;
  std::optional<std::string> comments;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> website;
  std::optional<std::string> website_label;
  std::optional<std::string> credits;
  std::optional<WindowIcon> icon;
};

struct MenuItem {
  ItemKind kind = ItemKind::kSeparator;
  std::string title;  // after mnemonic stripping; empty for a separator
  platform::MenuCommand command = platform::MenuCommand::kNone;
  KeyEquivalent key;
  bool enabled = true;
};

struct Submenu {
  std::string id;  // the fixed identifier of the Window or Help menu, else empty
  std::string title;
  std::vector<MenuItem> items;
  bool enabled = true;
};

struct MenuBar {
  std::vector<Submenu> submenus;
  AboutInfo about;  // carried by the application menu's About item
};

inline constexpr std::string_view kWindowMenuId = "morva-window-menu";
inline constexpr std::string_view kHelpMenuId = "morva-help-menu";

// "&&" becomes "&"; every other "&" is removed.
std::string strip_mnemonics(std::string_view title);

// "About ", "Hide " or "Quit " + the application name, trimmed (just the verb without a name).
std::string app_item_title(std::string_view verb, std::string_view app_name);

// One item of a kind, with its built-in title, command and key equivalent.
MenuItem make_item(ItemKind kind, std::string_view app_name);

AboutInfo about_info(const PackageIdentity& identity, const PackagingSettings& packaging);

// The default menu bar; `app_name` is the name the desktop knows the running app by.
MenuBar build_default_menu(const PackageIdentity& identity, const AppSettings& settings,
                           std::string_view app_name);

// The key equivalent in the toolkit's accelerator syntax on Linux: Command → Ctrl,
// Option → Alt, Control+Command+F (full screen) → F11; Command+H (hide) binds no key.
std::string linux_accelerator(const KeyEquivalent& key);

// What the backend draws: Services and Hide Others mean nothing on Linux and are not shown.
platform::MenuBarSpec to_spec(const MenuBar& menu);

}  // namespace morva::desktop
