/*
 * Builds the platform-free default menu bar from the package identity and turns it into the spec
 * the Linux backend draws. Each item comes from a fixed table of kinds giving its title, command
 * and key equivalent. Titles lose their "&" mnemonics, and About, Hide and Quit get the
 * application name appended. to_spec then converts key equivalents into accelerator strings and
 * marks the items Linux does not show.
 */
#include "desktop/menu_model.hpp"

namespace morva::desktop {
namespace {

using platform::MenuCommand;

struct Builtin {
  std::string_view title;
  MenuCommand command;
  KeyEquivalent key;
};

// Separator, and any value outside the listed kinds, falls through to an empty title with no
// command and no key.
Builtin builtin(ItemKind kind) {
  switch (kind) {
    case ItemKind::kAbout:
      return {"About", MenuCommand::kAbout, {}};
    case ItemKind::kServices:
      return {"Services", MenuCommand::kNone, {}};
    case ItemKind::kHide:
      return {"Hide", MenuCommand::kHide, {"h", kCommand}};
    case ItemKind::kHideOthers:
      return {"Hide Others", MenuCommand::kHideOthers, {"h", kOption | kCommand}};
    case ItemKind::kQuit:
      return {"Quit", MenuCommand::kQuit, {"q", kCommand}};
    case ItemKind::kCloseWindow:
      return {"C&lose Window", MenuCommand::kCloseWindow, {"w", kCommand}};
    case ItemKind::kUndo:
      return {"Undo", MenuCommand::kUndo, {"z", kCommand}};
    case ItemKind::kRedo:
      return {"Redo", MenuCommand::kRedo, {"z", kShift | kCommand}};
    case ItemKind::kCut:
      return {"Cu&t", MenuCommand::kCut, {"x", kCommand}};
    case ItemKind::kCopy:
      return {"&Copy", MenuCommand::kCopy, {"c", kCommand}};
    case ItemKind::kPaste:
      return {"&Paste", MenuCommand::kPaste, {"v", kCommand}};
    case ItemKind::kSelectAll:
      return {"Select &All", MenuCommand::kSelectAll, {"a", kCommand}};
    case ItemKind::kToggleFullScreen:
      return {"Toggle Full Screen", MenuCommand::kToggleFullScreen, {"f", kControl | kCommand}};
    case ItemKind::kMinimize:
      return {"&Minimize", MenuCommand::kMinimize, {"m", kCommand}};
    case ItemKind::kZoom:
      return {"Zoom", MenuCommand::kZoom, {}};
    case ItemKind::kSeparator:
      break;
  }
  return {"", MenuCommand::kNone, {}};
}

// Whitespace on both ends is removed; text of only whitespace becomes empty.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

Submenu submenu(std::string title, std::vector<ItemKind> kinds, std::string_view app_name,
                std::string_view id = {}) {
  // The submenu title loses its mnemonics here as well, and every submenu starts enabled.
  Submenu out{std::string(id), strip_mnemonics(title), {}, true};
  for (const ItemKind kind : kinds) out.items.push_back(make_item(kind, app_name));
  return out;
}

}  // namespace

std::string strip_mnemonics(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  // Example: "C&lose" gives "Close", "A&&B" gives "A&B", and a trailing lone "&" is dropped.
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (title[i] != '&') {
      out += title[i];
    } else if (i + 1 < title.size() && title[i + 1] == '&') {
      out += '&';
      ++i;
    }
  }
  return out;
}

std::string app_item_title(std::string_view verb, std::string_view app_name) {
  // With an empty name, "About" plus a space trims back to "About".
  return std::string(trim(std::string(verb) + " " + std::string(app_name)));
}

MenuItem make_item(ItemKind kind, std::string_view app_name) {
  const Builtin b = builtin(kind);
  MenuItem item{kind, strip_mnemonics(b.title), b.command, b.key, true};
  // Only these three kinds carry the application name, joined to their built-in title.
  if (kind == ItemKind::kAbout || kind == ItemKind::kHide || kind == ItemKind::kQuit) {
    item.title = app_item_title(b.title, app_name);
  }
  return item;
}

AboutInfo about_info(const PackageIdentity& identity, const PackagingSettings& packaging) {
  AboutInfo info;
  info.name = identity.display_name;
  info.version = to_string(identity.version);
  info.copyright = packaging.copyright;
  // Authors are set only when a publisher is given, as a one-element list.
  if (packaging.publisher) info.authors = std::vector<std::string>{*packaging.publisher};
  return info;
}

MenuBar build_default_menu(const PackageIdentity& identity, const AppSettings& settings,
                           std::string_view app_name) {
  using K = ItemKind;
  MenuBar bar;
  bar.about = about_info(identity, settings.packaging);
  // Only Window and Help get fixed identifiers; the other submenus keep an empty id.
  Submenu window = submenu("Window", {K::kMinimize, K::kZoom, K::kSeparator, K::kCloseWindow},
                           app_name, kWindowMenuId);
  Submenu help = submenu("Help", {}, app_name, kHelpMenuId);
  Submenu application = submenu(identity.display_name,
                                {K::kAbout, K::kSeparator, K::kServices, K::kSeparator, K::kHide,
                                 K::kHideOthers, K::kSeparator, K::kQuit},
                                app_name);
  Submenu file = submenu("File", {K::kCloseWindow}, app_name);
  Submenu edit = submenu(
      "Edit", {K::kUndo, K::kRedo, K::kSeparator, K::kCut, K::kCopy, K::kPaste, K::kSelectAll},
      app_name);
  Submenu view = submenu("View", {K::kToggleFullScreen}, app_name);
  // The order here is the order on the bar: application, File, Edit, View, Window, Help.
  bar.submenus = {std::move(application), std::move(file),   std::move(edit),
                  std::move(view),        std::move(window), std::move(help)};
  return bar;
}

std::string linux_accelerator(const KeyEquivalent& key) {
  if (key.key.empty()) return {};
  // Hide: desktops here have no shortcut that hides an application, and Ctrl+H is the pages'
  // own (history, find and replace).
  if (key.key == "h" && key.modifiers == kCommand) return {};
  // Full screen maps to F11 rather than to a Ctrl combination.
  if (key.key == "f" && key.modifiers == (kControl | kCommand)) return "F11";
  std::string out;
  // Modifiers come out in a fixed order, Shift, Alt, then Control, and Command and Control both
  // become Control. Example: Option+Command+H gives "<Alt><Control>h" and Shift+Command+Z gives
  // "<Shift><Control>z".
  if (key.modifiers & kShift) out += "<Shift>";
  if (key.modifiers & kOption) out += "<Alt>";
  if (key.modifiers & (kCommand | kControl)) out += "<Control>";
  return out + key.key;
}

platform::MenuBarSpec to_spec(const MenuBar& menu) {
  platform::MenuBarSpec spec;
  spec.about.name = menu.about.name;
  spec.about.version = menu.about.version;
  spec.about.copyright = menu.about.copyright;
  if (menu.about.authors) spec.about.authors = *menu.about.authors;
  for (const auto& sub : menu.submenus) {
    platform::SubmenuSpec out{sub.id, sub.title, {}};
    for (const auto& item : sub.items) {
      platform::MenuEntry entry;
      entry.separator = item.kind == ItemKind::kSeparator;
      entry.title = item.title;
      entry.command = item.command;
      entry.accelerator = linux_accelerator(item.key);
      // Services and Hide Others stay in the entry list but are marked not shown.
      entry.shown = item.kind != ItemKind::kServices && item.kind != ItemKind::kHideOthers;
      out.entries.push_back(std::move(entry));
    }
    spec.submenus.push_back(std::move(out));
  }
  return spec;
}

}  // namespace morva::desktop
