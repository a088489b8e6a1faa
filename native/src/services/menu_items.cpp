/*
 * Turns pages' menu descriptions into MenuNode trees and turns those trees into platform menu
 * entries. decode_menu_options checks one item's options map against its kind. make_menu_node then
 * gives the item a fresh serial and defaults, and default_menu_tree builds the same kind of tree
 * from a desktop::MenuBar. A submenu may stand in several places, so menu_entry_count and
 * contains_node visit each node once, and menu_entries stops after kMaxMenuEntries entries.
 * toolkit_accelerator rewrites a page accelerator such as "CmdOrCtrl+Shift+S" into the toolkit
 * form "<Control><Shift>s".
 */
#include "services/menu_items.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "base/json_text.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "calls/command_args.hpp"

namespace morva::services {
namespace {

using nlohmann::json;

// Page-facing names of the kinds. parse_menu_kind and menu_kind_name read this table in opposite
// directions, so each name and its kind stay paired.
constexpr std::array<std::pair<std::string_view, MenuKind>, 6> kKinds = {{
    {"Menu", MenuKind::kMenu},
    {"Submenu", MenuKind::kSubmenu},
    {"MenuItem", MenuKind::kMenuItem},
    {"Predefined", MenuKind::kPredefined},
    {"Check", MenuKind::kCheck},
    {"Icon", MenuKind::kIcon},
}};

// One process-wide atomic counter, so serials are unique across threads and never reused; the
// first call gives "page-menu-1".
std::string next_serial() {
  static std::atomic<std::uint64_t> counter{0};
  return "page-menu-" + std::to_string(++counter);
}

// The toolkit's name of a key as pages write it, or empty when there is none.
std::string key_name(std::string_view token) {
  // Keys match without regard to case, so "A" and "a" both give "a".
  const std::string key = ascii_lower(token);
  if (key.size() == 1) {
    const char c = key[0];
    if (std::isalnum(static_cast<unsigned char>(c))) return key;
    static const std::pair<char, std::string_view> kPunctuation[] = {
        {',', "comma"},       {'.', "period"},      {'/', "slash"},        {';', "semicolon"},
        {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"}, {'\\', "backslash"},
        {'=', "equal"},       {'-', "minus"},       {'`', "grave"},        {'+', "plus"}};
    for (const auto& [ch, name] : kPunctuation) {
      if (ch == c) return std::string(name);
    }
    // Any other single character has no name, which toolkit_accelerator reports as an unknown key.
    return {};
  }
  // Function keys are "f" followed by one or two digits. For example, "F12" gives "F12", while
  // "f0" and "f25" give nothing. A lone "f" was already taken above as a letter.
  if (key[0] == 'f' && key.size() <= 3 &&
      std::all_of(key.begin() + 1, key.end(), [](char c) { return std::isdigit(c); })) {
    const int n = std::stoi(key.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    return {};
  }
  // Longer names a page may write, each with its toolkit name. Several spellings can share one
  // key, such as "esc" and "escape".
  static const std::pair<std::string_view, std::string_view> kNamed[] = {
      {"plus", "plus"},
      {"minus", "minus"},
      {"space", "space"},
      {"tab", "Tab"},
      {"enter", "Return"},
      {"return", "Return"},
      {"esc", "Escape"},
      {"escape", "Escape"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
      {"printscreen", "Print"},
      {"numlock", "Num_Lock"},
      {"scrolllock", "Scroll_Lock"},
      {"capslock", "Caps_Lock"}};
  for (const auto& [page, toolkit] : kNamed) {
    if (page == key) return std::string(toolkit);
  }
  return {};
}

std::string modifier_name(std::string_view token) {
  const std::string m = ascii_lower(token);
  // All the control-or-command spellings, plain Ctrl and plain Cmd included, map to <Control>. An
  // unknown name gives an empty string.
  if (m == "cmdorctrl" || m == "commandorcontrol" || m == "cmdorcontrol" || m == "commandorctrl" ||
      m == "ctrl" || m == "control" || m == "cmd" || m == "command") {
    return "<Control>";
  }
  if (m == "shift") return "<Shift>";
  if (m == "alt" || m == "option" || m == "altgr") return "<Alt>";
  if (m == "super" || m == "meta") return "<Super>";
  return {};
}

std::expected<std::optional<bool>, std::string> optional_bool(const json& options,
                                                              std::string_view key) {
  auto it = options.find(key);
  // A missing key and an explicit null both mean "not given". Any other non-boolean value is an
  // error naming the key.
  if (it == options.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean())
    return std::unexpected(args::in_backquotes(key) + ": " + args::type_text(*it, "a boolean"));
  return it->get<bool>();
}

std::expected<std::optional<std::string>, std::string> optional_text(const json& options,
                                                                     std::string_view key) {
  auto it = options.find(key);
  if (it == options.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    return std::unexpected(args::in_backquotes(key) + ": " + args::type_text(*it, args::kString));
  return it->get<std::string>();
}

// Declared ahead because entry_for and entries_within call each other.
std::vector<platform::MenuEntry> entries_within(const std::vector<std::shared_ptr<MenuNode>>& items,
                                                std::size_t& budget);

// budget is shared by the whole walk. It counts the entries still allowed, and entries_within
// lowers it before each node, so a submenu's children use up the same total.
platform::MenuEntry entry_for(const MenuNode& node, std::size_t& budget) {
  platform::MenuEntry entry;
  entry.shown = node.shown;
  entry.enabled = node.enabled;
  // Pages may mark mnemonics the way other desktops do ("&File"); GTK menus show none here.
  entry.title = desktop::strip_mnemonics(node.text);
  if (node.kind == MenuKind::kPredefined) {
    // A separator keeps only its shown and enabled flags; it gets no command or accelerator.
    if (node.predefined == desktop::ItemKind::kSeparator) {
      entry.separator = true;
      return entry;
    }
    // A predefined node with no kind, one kept but never drawn, gets only its title and flags.
    if (node.predefined) {
      // Only the command and key are taken from make_item, so no application name is passed.
      const auto item = desktop::make_item(*node.predefined, "");
      entry.command = item.command;
      entry.accelerator = desktop::linux_accelerator(item.key);
    }
    return entry;
  }
  if (holds_items(node.kind)) {
    entry.submenu = true;
    entry.children = entries_within(node.items, budget);
    return entry;
  }
  // Page items reach the platform by their serial, which is unique for each node.
  entry.page_item = node.serial;
  entry.accelerator = node.accelerator;
  if (node.kind == MenuKind::kCheck) entry.checked = node.checked;
  if (node.kind == MenuKind::kIcon) entry.icon = node.icon;
  return entry;
}

std::vector<platform::MenuEntry> entries_within(const std::vector<std::shared_ptr<MenuNode>>& items,
                                                std::size_t& budget) {
  std::vector<platform::MenuEntry> out;
  // The reserve is capped by the budget, since a long list may be cut short.
  out.reserve(std::min(items.size(), budget));
  for (const auto& item : items) {
    // Once the budget is spent, the rest of this list and of every outer list is cut. With a
    // budget of 3 and a first submenu of 5 items, the submenu uses 1 and its first 2 items use the
    // rest, so nothing after them appears.
    if (budget == 0) break;
    --budget;
    out.push_back(entry_for(*item, budget));
  }
  return out;
}

}  // namespace

std::optional<MenuKind> parse_menu_kind(std::string_view name) {
  for (const auto& [text, kind] : kKinds) {
    // The match is exact and case-sensitive, and unknown names give nullopt.
    if (text == name) return kind;
  }
  return std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [text, k] : kKinds) {
    if (k == kind) return text;
  }
  // A kind missing from kKinds is named "MenuItem".
  return "MenuItem";
}

// The kind comes from which keys an inline item has, checked in this order. An object with both
// "checked" and "items" is therefore a Check item.
MenuKind inline_item_kind(const json& options) {
  if (!options.is_object()) return MenuKind::kMenuItem;
  if (options.contains("item")) return MenuKind::kPredefined;
  if (options.contains("checked")) return MenuKind::kCheck;
  if (options.contains("icon")) return MenuKind::kIcon;
  if (options.contains("items")) return MenuKind::kSubmenu;
  return MenuKind::kMenuItem;
}

std::expected<std::string, std::string> toolkit_accelerator(std::string_view accelerator) {
  const auto invalid = [&](std::string_view why) {
    return std::unexpected("invalid accelerator " + json_quote(accelerator) + ": " +
                           std::string(why));
  };
  if (accelerator.empty()) return invalid("it is empty");
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  // Splits on '+', but a '+' that starts a part is part of the text. "Ctrl++" gives "Ctrl" and
  // "+", which becomes "<Control>plus". The loop runs one step past the end to close the last
  // part.
  for (std::size_t i = 0; i <= accelerator.size(); ++i) {
    // "Ctrl++" names the plus key: a '+' right after a separator is the key itself.
    if (i == accelerator.size() || (accelerator[i] == '+' && i > start)) {
      tokens.push_back(accelerator.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string modifiers;
  std::string key;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view token = tokens[i];
    // "Ctrl+" ends in an empty last part, so the error says it names no key.
    if (token.empty())
      return invalid(i + 1 < tokens.size() ? "a part is empty" : "it names no key");
    // Every part but the last must be a modifier. Repeats are kept once, so "Ctrl+Control+A" gives
    // "<Control>a".
    if (i + 1 < tokens.size()) {
      const std::string m = modifier_name(token);
      if (m.empty()) return invalid("unknown modifier " + json_quote(token));
      if (modifiers.find(m) == std::string::npos) modifiers += m;
      continue;
    }
    key = key_name(token);
    if (key.empty()) {
      // A last part that is a modifier, as in "Ctrl+Shift", is reported differently from an
      // unknown key.
      if (!modifier_name(token).empty()) return invalid("it names no key");
      return invalid("unknown key " + json_quote(token));
    }
  }
  // Modifiers come out in the order first written, followed by the key.
  return modifiers + key;
}

std::expected<PredefinedItem, std::string> predefined_item(std::string_view name) {
  using K = desktop::ItemKind;
  static const std::pair<std::string_view, K> kKnown[] = {
      {"Separator", K::kSeparator},
      {"Copy", K::kCopy},
      {"Cut", K::kCut},
      {"Paste", K::kPaste},
      {"SelectAll", K::kSelectAll},
      {"Undo", K::kUndo},
      {"Redo", K::kRedo},
      {"Minimize", K::kMinimize},
      {"Maximize", K::kZoom},
      {"Fullscreen", K::kToggleFullScreen},
      {"Hide", K::kHide},
      {"CloseWindow", K::kCloseWindow},
      {"Quit", K::kQuit},
      {"About", K::kAbout},
      {"Services", K::kServices},
      {"HideOthers", K::kHideOthers},
  };
  for (const auto& [text, kind] : kKnown) {
    if (text == name) {
      // Services and HideOthers are known names, but their items are marked not shown.
      return PredefinedItem{kind, kind != K::kServices && kind != K::kHideOthers};
    }
  }
  // Items of other desktops that a Linux menu has no use for: kept, never drawn.
  if (name == "ShowAll" || name == "BringAllToFront") return PredefinedItem{std::nullopt, false};
  return std::unexpected("unknown predefined item " + json_quote(name));
}

std::expected<MenuOptions, std::string> decode_menu_options(MenuKind kind, const json& options) {
  MenuOptions out;
  // Null options are allowed for every kind except Predefined, which needs its item name.
  if (options.is_null()) {
    if (kind == MenuKind::kPredefined)
      return std::unexpected("`item`: a predefined item needs one");
    return out;
  }
  if (!options.is_object())
    return std::unexpected(args::type_text(options, "the item's options map"));
  // id, text and enabled apply to every kind. The other keys are read only for kinds that use
  // them, and keys nobody reads are ignored.
  out.id = MORVA_TRY(optional_text(options, "id"));
  out.text = MORVA_TRY(optional_text(options, "text"));
  out.enabled = MORVA_TRY(optional_bool(options, "enabled"));
  if (kind == MenuKind::kCheck) out.checked = MORVA_TRY(optional_bool(options, "checked"));
  // Accelerators are read only for plain, check and icon items, and are stored already in toolkit
  // form.
  if (kind == MenuKind::kMenuItem || kind == MenuKind::kCheck || kind == MenuKind::kIcon) {
    if (const auto accelerator = MORVA_TRY(optional_text(options, "accelerator"))) {
      out.accelerator = MORVA_TRY(
          transform_error(toolkit_accelerator(*accelerator), with_prefix("`accelerator`: ")));
    }
  }
  if (kind == MenuKind::kIcon) {
    out.icon = MORVA_TRY(transform_error(
        optional_text(options, "icon"), with_prefix("`icon`: a themed icon's name is expected; ")));
  }
  if (kind == MenuKind::kPredefined) {
    auto it = options.find("item");
    if (it == options.end() || it->is_null()) {
      return std::unexpected("`item`: a predefined item needs one");
    }
    // A name, or a map of one name to that item's details ({"About": {...}}): the About item
    // shows the application's own details, so the page's are not used.
    if (it->is_string()) {
      out.predefined = it->get<std::string>();
    } else if (it->is_object() && it->size() == 1) {
      // With a one-entry map, only the key is used and its value is ignored.
      out.predefined = it->begin().key();
    } else {
      return std::unexpected("`item`: " + args::type_text(*it, "a predefined item's name"));
    }
  }
  if (holds_items(kind)) {
    auto it = options.find("items");
    if (it != options.end() && !it->is_null()) {
      if (!it->is_array())
        return std::unexpected("`items`: " + args::type_text(*it, args::kSequence));
      // The items array is kept as raw JSON, and its elements are not checked here.
      out.items = *it;
    }
  }
  return out;
}

std::expected<std::shared_ptr<MenuNode>, std::string> make_menu_node(MenuKind kind,
                                                                     const MenuOptions& options,
                                                                     std::string_view app_name) {
  // Anything not given takes a default: the id becomes the serial, the text is empty, the item is
  // enabled and unchecked, and it has no accelerator or icon.
  auto node = std::make_shared<MenuNode>();
  node->kind = kind;
  node->serial = next_serial();
  node->id = options.id.value_or(node->serial);
  node->text = options.text.value_or("");
  node->enabled = options.enabled.value_or(true);
  node->checked = options.checked.value_or(false);
  node->accelerator = options.accelerator.value_or("");
  node->icon = options.icon.value_or("");
  if (kind == MenuKind::kPredefined) {
    // An unknown predefined name fails here, with the error prefixed by `item`.
    const PredefinedItem item = MORVA_TRY(
        transform_error(predefined_item(options.predefined.value_or("")), with_prefix("`item`: ")));
    node->predefined = item.kind;
    node->shown = item.shown;
    // Without page text, a drawn predefined item takes the toolkit title, built with the
    // application name, and an item never drawn shows its own name.
    if (!options.text && item.kind) node->text = desktop::make_item(*item.kind, app_name).title;
    if (!options.text && !item.kind) node->text = *options.predefined;
  }
  return node;
}

// Mirrors a desktop::MenuBar as a kMenu root holding submenus of predefined nodes, with the same
// shown rule that predefined_item uses.
std::shared_ptr<MenuNode> default_menu_tree(const desktop::MenuBar& bar) {
  auto menu = std::make_shared<MenuNode>();
  menu->kind = MenuKind::kMenu;
  menu->serial = next_serial();
  menu->id = menu->serial;
  for (const auto& sub : bar.submenus) {
    auto submenu = std::make_shared<MenuNode>();
    submenu->kind = MenuKind::kSubmenu;
    submenu->serial = next_serial();
    // A submenu with no id falls back to its serial, just as page nodes do.
    submenu->id = sub.id.empty() ? submenu->serial : sub.id;
    submenu->text = sub.title;
    submenu->enabled = sub.enabled;
    for (const auto& item : sub.items) {
      auto node = std::make_shared<MenuNode>();
      node->kind = MenuKind::kPredefined;
      node->serial = next_serial();
      node->id = node->serial;
      node->text = item.title;
      node->enabled = item.enabled;
      node->predefined = item.kind;
      node->shown =
          item.kind != desktop::ItemKind::kServices && item.kind != desktop::ItemKind::kHideOthers;
      submenu->items.push_back(std::move(node));
    }
    menu->items.push_back(std::move(submenu));
  }
  return menu;
}

std::vector<platform::MenuEntry> menu_entries(const std::vector<std::shared_ptr<MenuNode>>& items) {
  // The budget counts every entry produced, at any depth.
  std::size_t budget = kMaxMenuEntries;
  return entries_within(items, budget);
}

// Each node counts as 1, plus its items' total when it holds items. Once the running total passes
// limit, the answer is limit + 1, so callers can compare with the limit without a full walk.
std::size_t menu_entry_count(const std::vector<std::shared_ptr<MenuNode>>& items,
                             std::size_t limit) {
  // Each node's count once: a submenu that stands in many places is counted, not walked, again.
  std::map<const MenuNode*, std::size_t> counted;
  auto count = [&](auto& self, const std::vector<std::shared_ptr<MenuNode>>& list) -> std::size_t {
    std::size_t total = 0;
    for (const auto& item : list) {
      std::size_t here = 1;
      if (holds_items(item->kind)) {
        auto it = counted.find(item.get());
        // A shared submenu is walked once and its count reused. A submenu of 3 items placed twice
        // adds 4 each time but is walked only once.
        if (it == counted.end()) it = counted.emplace(item.get(), self(self, item->items)).first;
        here += it->second;
      }
      total += here;
      if (total > limit) return limit + 1;
    }
    return total;
  };
  return count(count, items);
}

// Only containers at the menu's top become the bar's submenus, and plain top-level items are
// dropped. Each submenu's entries get a fresh budget of kMaxMenuEntries.
platform::MenuBarSpec menu_bar_spec(const MenuNode& menu, const platform::AboutSpec& about) {
  platform::MenuBarSpec spec;
  spec.about = about;
  for (const auto& item : menu.items) {
    if (!holds_items(item->kind)) continue;
    spec.submenus.push_back(
        {item->id, desktop::strip_mnemonics(item->text), menu_entries(item->items)});
  }
  return spec;
}

bool contains_node(const MenuNode& item, const MenuNode* container) {
  // Each node once: submenus may be shared, and walking every place they stand could take ages.
  std::set<const MenuNode*> seen;
  // Depth-first with an explicit stack, so a deep tree does not deepen the call stack.
  std::vector<const MenuNode*> left{&item};
  while (!left.empty()) {
    const MenuNode* node = left.back();
    left.pop_back();
    // A node equal to container counts, so every node contains itself.
    if (node == container) return true;
    if (!seen.insert(node).second) continue;
    for (const auto& child : node->items) left.push_back(child.get());
  }
  return false;
}

json menu_ref(const MenuNode& node) {
  // The reference a page gets back holds the node's resource id, kind name and id.
  return {{"rid", node.rid}, {"kind", menu_kind_name(node.kind)}, {"id", node.id}};
}

}  // namespace morva::services
