/*
 * Runs the page-facing `menu` commands. Each call goes through `run`, which takes the service
 * lock, finds the calling page's resource table, resolves the node the call names and then runs
 * that command's step. `build` and `item_from` make nodes. `remember` puts each new node in the
 * page's table and in `nodes_`, a map from serial to weak pointer that the backend's reports go
 * through. When an item is chosen, `item_chosen` looks up its node by serial, flips a check mark
 * and posts a callback script to the page that made it. `on_event` cuts those callbacks off once
 * that page loads another document.
 */
#include "services/menu_service.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/json_text.hpp"
#include "base/names.hpp"
#include "base/try.hpp"
#include "bridge/reply_encoding.hpp"
#include "calls/command_args.hpp"
#include "desktop/menu_model.hpp"
#include "services/window_service.hpp"

namespace morva::services {
namespace {

using nlohmann::json;

// Wraps a message as an error, so a step can return it from any `expected` it yields.
std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

// The value under `key`, or null when it is absent.
const json& value_or_null(const Arguments& arguments, std::string_view key) {
  // A static null lets absent keys come back by reference. Arguments that are not a JSON object
  // also give null.
  static const json kNull;
  const auto* object = std::get_if<json>(&arguments);
  if (object == nullptr || !object->is_object()) return kNull;
  auto it = object->find(key);
  return it == object->end() ? kNull : *it;
}

const json& value_or_null(const PageCall& call, std::string_view key) {
  return value_or_null(call.arguments, key);
}

// Accepts an unsigned or non-negative integer. Negative numbers, floats and other types fail with
// an error that names `position`.
std::expected<std::size_t, std::string> position_arg(const PageCall& call) {
  const json& v = MORVA_TRY(args::required(call.arguments, call.command, "position")).get();
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    return failure(args::invalid_args(call.command, "position", args::type_text(v, "a position")));
  }
  return v.get<std::size_t>();
}

std::expected<bool, std::string> bool_arg(const PageCall& call, std::string_view key) {
  const json& v = MORVA_TRY(args::required(call.arguments, call.command, key)).get();
  if (!v.is_boolean()) {
    return failure(args::invalid_args(call.command, key, args::type_text(v, "a boolean")));
  }
  return v.get<bool>();
}

// Only the top-level Menu has no text; every other kind, submenus included, carries some.
bool has_text(MenuKind kind) { return kind != MenuKind::kMenu; }

// A menu's item list as it would be after a change: no item twice, and no more entries than a
// menu shows.
std::expected<void, std::string> check_items(const std::vector<std::shared_ptr<MenuNode>>& items) {
  std::set<const MenuNode*> seen;
  for (const auto& item : items) {
    if (!seen.insert(item.get()).second) {
      return failure("the item with resource id " + std::to_string(item->rid) +
                     " is already in this menu");
    }
  }
  if (menu_entry_count(items) > kMaxMenuEntries) {
    return failure("a menu holds at most " + std::to_string(kMaxMenuEntries) +
                   " entries, those of its submenus included");
  }
  return {};
}

std::string not_for(MenuKind kind, std::string_view what) {
  return "a " + std::string(menu_kind_name(kind)) + " has no " + std::string(what);
}

// Fails unless the node is a menu or submenu, which hold items.
std::expected<void, std::string> check_holds_items(const MenuNode& node) {
  if (!holds_items(node.kind)) return failure(not_for(node.kind, "items"));
  return {};
}

}  // namespace

// A missing or null value means no channel. A whole number up to UINT32_MAX is taken as it is. A
// string is taken only as the prefix followed by decimal digits. Anything else, a float or a
// negative number for example, is an error.
std::expected<std::optional<std::uint32_t>, std::string> channel_argument(
    const Arguments& arguments, std::string_view command, std::string_view key) {
  const json& value = value_or_null(arguments, key);
  if (value.is_null()) return std::nullopt;
  const bool whole =
      value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
  if (whole && value.get<std::uint64_t>() <= UINT32_MAX) {
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text.starts_with(names::kChannelArgPrefix)) {
      const std::string digits = text.substr(names::kChannelArgPrefix.size());
      // The 10-digit cap keeps `stoull` from overflowing. The range check below then rejects
      // values such as prefix+"4294967296", which has ten digits but is one past UINT32_MAX.
      if (!digits.empty() && digits.size() <= 10 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const std::uint64_t id = std::stoull(digits);
        if (id <= UINT32_MAX) return static_cast<std::uint32_t>(id);
      }
    }
  }
  return failure(args::invalid_args(command, key, args::type_text(value, "a channel")));
}

std::expected<std::optional<platform::PixelPoint>, std::string> popup_point(const json& at,
                                                                            double scale) {
  if (at.is_null()) return std::nullopt;
  const json* point = &at;
  double factor = 1.0;
  // The wrapped form is recognised only when the object has exactly one key, either Physical or
  // Logical. Any other object is read as a bare {x, y}. Only Logical points are scaled.
  if (at.is_object() && at.size() == 1 && (at.contains("Physical") || at.contains("Logical"))) {
    point = at.contains("Physical") ? &at["Physical"] : &at["Logical"];
    if (at.contains("Logical")) factor = scale;
  }
  if (!point->is_object() || !point->contains("x") || !point->contains("y") ||
      !(*point)["x"].is_number() || !(*point)["y"].is_number()) {
    return failure("`at`: " + args::type_text(at, "a position {x, y}"));
  }
  // Worked example: {Logical: {x: 10, y: 20}} at scale 2 gives the pixel point (20, 40).
  const double x = (*point)["x"].get<double>() * factor;
  const double y = (*point)["y"].get<double>() * factor;
  // Bounding the magnitude at 1e7 keeps the rounded values inside `int` before the cast.
  if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e7 || std::abs(y) > 1e7) {
    return failure("`at`: the position is out of range");
  }
  return platform::PixelPoint{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

MenuService::MenuService(Shell& shell) : TableService(commands(this)), shell_(shell) {}

// Each command binds a step to `run` with a Names mode. kNothing resolves no node. kNode resolves
// the node named by `rid`. kNodeItChanges also does that and rebuilds the installed menu bar after
// the step succeeds. Some steps serve several names and read `call.command` to tell them apart:
// append, prepend and insert share `add_items`.
std::vector<Command> MenuService::commands(MenuService* self) {
  const auto command = [self](std::string_view name, Step step, Names names) -> Command {
    return {name,
            [self, step, names](const PageCall& call) { return self->run(call, step, names); }};
  };
  using M = MenuService;
  constexpr Names kNothing = Names::kNothing;
  constexpr Names kNode = Names::kNode;
  constexpr Names kChanges = Names::kNodeItChanges;
  return {
      command("new", &M::create, kNothing),
      command("create_default", &M::create_default, kNothing),
      command("set_as_help_menu_for_nsapp", &M::accept_desktop_menu, kNothing),
      command("set_as_windows_menu_for_nsapp", &M::accept_desktop_menu, kNothing),
      command("set_as_app_menu", &M::set_as_app_menu, kNode),
      command("set_as_window_menu", &M::set_as_window_menu, kNode),
      command("popup", &M::popup, kNode),
      command("items", &M::items, kNode),
      command("get", &M::get, kNode),
      command("append", &M::add_items, kChanges),
      command("prepend", &M::add_items, kChanges),
      command("insert", &M::add_items, kChanges),
      command("remove", &M::remove, kChanges),
      command("remove_at", &M::remove_at, kChanges),
      command("text", &M::text, kNode),
      command("set_text", &M::set_text, kChanges),
      command("is_enabled", &M::is_enabled, kNode),
      command("set_enabled", &M::set_enabled, kChanges),
      command("is_checked", &M::is_checked, kNode),
      command("set_checked", &M::set_checked, kChanges),
      command("set_accelerator", &M::set_accelerator, kChanges),
      command("set_icon", &M::set_icon, kChanges),
  };
}

// The lock is held for the whole step, including any bar reinstall. Commands that name a node get
// it resolved and kind-checked here, so steps in kNode or kNodeItChanges mode can rely on `c.node`
// being non-null.
Answer MenuService::run(const PageCall& call, Step step, Names names) {
  std::lock_guard lock(mutex_);
  auto table = shell_.page_resources(call.webview_label);
  if (!table) return failure("the calling page is gone");
  MenuCall c{call, *table, nullptr};
  if (names != Names::kNothing) {
    const json& rid = MORVA_TRY(args::required(call.arguments, call.command, "rid")).get();
    const json& kind = value_or_null(call, "kind");
    c.node = MORVA_TRY(target(call, *table, rid, kind.is_null() ? nullptr : &kind));
  }
  Answer answer = (this->*step)(c);
  // A menu bar a page made shows its nodes as they are now.
  if (names == Names::kNodeItChanges && answer && app_menu_) install_app_menu();
  return answer;
}

// Only checks that `rid` names a menu node. The call then succeeds with null and changes nothing.
Answer MenuService::accept_desktop_menu(const MenuCall& c) {
  // Only one desktop gives the application a Help or Window menu of its own to fill; a Linux
  // menu bar shows exactly the submenus the app menu holds.
  const json& rid = MORVA_TRY(args::required(c.call.arguments, c.call.command, "rid")).get();
  MORVA_TRY(target(c.call, c.table, rid, nullptr));
  return nullptr;
}

// Answers with the previous bar's reference, or null if there was none. The service keeps its own
// shared pointer, so the bar stays alive after the page's table lets go of it.
Answer MenuService::set_as_app_menu(const MenuCall& c) {
  if (c.node->kind != MenuKind::kMenu) return failure("only a Menu can be the menu bar");
  json previous = app_menu_ ? menu_ref(*app_menu_) : json(nullptr);
  app_menu_ = c.node;
  install_app_menu();
  return previous;
}

// The named window must exist, but it does not otherwise affect the result: this then acts exactly
// like `set_as_app_menu`.
Answer MenuService::set_as_window_menu(const MenuCall& c) {
  if (c.node->kind != MenuKind::kMenu) return failure("only a Menu can be the menu bar");
  // The bar is the application's, shown in every window, so a window's menu is the app's.
  MORVA_TRY(target_window(shell_, c.call, "window"));
  return set_as_app_menu(c);
}

Answer MenuService::items(const MenuCall& c) {
  MORVA_TRY(check_holds_items(*c.node));
  json out = json::array();
  for (const auto& item : c.node->items) out.push_back(menu_ref(*item));
  return out;
}

// Searches only the direct items, not submenus, and answers with the first match by id. It gives
// null when nothing matches.
Answer MenuService::get(const MenuCall& c) {
  MORVA_TRY(check_holds_items(*c.node));
  const std::string id = MORVA_TRY(args::required_string(c.call.arguments, c.call.command, "id"));
  for (const auto& item : c.node->items) {
    if (item->id == id) return menu_ref(*item);
  }
  return nullptr;
}

Answer MenuService::text(const MenuCall& c) {
  if (!has_text(c.node->kind)) return failure(not_for(c.node->kind, "text"));
  return c.node->text;
}

Answer MenuService::set_text(const MenuCall& c) {
  if (!has_text(c.node->kind)) return failure(not_for(c.node->kind, "text"));
  c.node->text = MORVA_TRY(args::required_string(c.call.arguments, c.call.command, "text"));
  return nullptr;
}

Answer MenuService::is_enabled(const MenuCall& c) {
  // Every kind except the top-level Menu has an enabled state.
  if (c.node->kind == MenuKind::kMenu) return failure(not_for(c.node->kind, "enabled state"));
  return c.node->enabled;
}

Answer MenuService::set_enabled(const MenuCall& c) {
  if (c.node->kind == MenuKind::kMenu) return failure(not_for(c.node->kind, "enabled state"));
  c.node->enabled = MORVA_TRY(bool_arg(c.call, "enabled"));
  return nullptr;
}

Answer MenuService::is_checked(const MenuCall& c) {
  if (c.node->kind != MenuKind::kCheck) return failure(not_for(c.node->kind, "check mark"));
  return c.node->checked;
}

Answer MenuService::set_checked(const MenuCall& c) {
  if (c.node->kind != MenuKind::kCheck) return failure(not_for(c.node->kind, "check mark"));
  c.node->checked = MORVA_TRY(bool_arg(c.call, "checked"));
  return nullptr;
}

// A missing or null `accelerator` clears it to the empty string. Otherwise the value is converted
// to the toolkit's syntax, e.g. "CmdOrCtrl+Shift+N" becomes "<Control><Shift>n". A failed
// conversion returns before the assignment, so the old accelerator stays.
Answer MenuService::set_accelerator(const MenuCall& c) {
  const MenuKind kind = c.node->kind;
  if (kind != MenuKind::kMenuItem && kind != MenuKind::kCheck && kind != MenuKind::kIcon) {
    return failure(not_for(kind, "accelerator of its own"));
  }
  const std::string_view command = c.call.command;
  const auto accelerator =
      MORVA_TRY(args::optional_string(c.call.arguments, command, "accelerator"));
  std::string converted;
  if (accelerator) {
    converted = MORVA_TRY(transform_error(toolkit_accelerator(*accelerator),
                                          args::as_invalid(command, "accelerator")));
  }
  c.node->accelerator = converted;
  return nullptr;
}

Answer MenuService::set_icon(const MenuCall& c) {
  if (c.node->kind != MenuKind::kIcon) return failure(not_for(c.node->kind, "icon"));
  const auto icon = MORVA_TRY(
      args::optional_string(c.call.arguments, c.call.command, "icon", "a themed icon's name"));
  // A missing or null `icon` leaves the item with no icon name.
  c.node->icon = icon.value_or("");
  return nullptr;
}

Answer MenuService::create(const MenuCall& c) {
  const PageCall& call = c.call;
  const std::string kind_text =
      MORVA_TRY(args::required_string(call.arguments, call.command, "kind"));
  auto kind = parse_menu_kind(kind_text);
  if (!kind) {
    return failure(args::invalid_args(call.command, "kind",
                                      "unknown kind " + json_quote(kind_text) +
                                          ", expected one of Menu, Submenu, MenuItem, "
                                          "Predefined, Check, Icon"));
  }
  // `handler` is optional; a node made without one reports its choices to no page.
  const auto handler = MORVA_TRY(channel_argument(call.arguments, call.command, "handler"));
  const auto node = MORVA_TRY(build(call, c.table, *kind, value_or_null(call, "options"), handler));
  return menu_ref(*node);
}

// Builds the desktop's default bar from the manifest and converts it into a node tree. Every node
// is stamped with the calling page's label and document, then registered. The generic lambda takes
// itself as a parameter so it can recurse.
Answer MenuService::create_default(const MenuCall& c) {
  const auto& m = shell_.manifest();
  auto menu = default_menu_tree(
      desktop::build_default_menu(m.identity, m.settings, m.identity.display_name));
  auto adopt = [&](auto& self, const std::shared_ptr<MenuNode>& node) -> void {
    node->page_label = c.call.webview_label;
    node->document = c.call.document;
    remember(node, c.table);
    for (const auto& child : node->items) self(self, child);
  };
  adopt(adopt, menu);
  return menu_ref(*menu);
}

// Child items are resolved and the whole list is checked before the new node is stored in the
// table, so a failing child or a list over the cap leaves the new node unregistered.
std::expected<std::shared_ptr<MenuNode>, std::string> MenuService::build(
    const PageCall& call, ResourceTable& table, MenuKind kind, const json& options,
    std::optional<std::uint32_t> handler) {
  const auto invalid_options = args::as_invalid(call.command, "options");
  const MenuOptions decoded =
      MORVA_TRY(transform_error(decode_menu_options(kind, options), invalid_options));
  std::shared_ptr<MenuNode> node = MORVA_TRY(transform_error(
      make_menu_node(kind, decoded, shell_.manifest().identity.display_name), invalid_options));
  node->page_label = call.webview_label;
  node->document = call.document;
  node->handler = handler;
  std::vector<std::shared_ptr<MenuNode>> items;
  for (const auto& value : decoded.items)
    items.push_back(MORVA_TRY(item_from(call, table, value, *node)));
  MORVA_TRY(check_items(items));
  node->items = std::move(items);
  remember(node, table);
  return node;
}

std::expected<std::shared_ptr<MenuNode>, std::string> MenuService::item_from(
    const PageCall& call, ResourceTable& table, const json& value, const MenuNode& parent) {
  // A reference to an item made before: [rid, kind] or {rid, kind}.
  if (value.is_array() && value.size() == 2) {
    auto item = MORVA_TRY(target(call, table, value[0], &value[1]));
    if (contains_node(*item, &parent)) return failure("a menu cannot hold itself");
    // A Menu can only be a top-level menu or the bar, never an item inside another menu.
    if (item->kind == MenuKind::kMenu) return failure("a Menu cannot be an item; use a Submenu");
    return item;
  }
  // The object form is turned into the array form, so both go through the same lookup and kind
  // check. A missing `kind` skips the kind check.
  if (value.is_object() && value.contains("rid")) {
    const json* kind = value.contains("kind") ? &value["kind"] : nullptr;
    return item_from(call, table, json::array({value["rid"], kind ? *kind : json(nullptr)}),
                     parent);
  }
  // An item described in place: made now, reporting to the same channel as its menu.
  if (value.is_object()) return build(call, table, inline_item_kind(value), value, parent.handler);
  return failure(args::invalid_args(call.command, "items",
                                    args::type_text(value, "an item or an item's options")));
}

// `rid` must be a non-negative integer. Ids above UINT32_MAX are reported as not found, not
// truncated. When `kind` is given and not null, it must be a string that names the node's actual
// kind.
std::expected<std::shared_ptr<MenuNode>, std::string> MenuService::target(const PageCall& call,
                                                                          ResourceTable& table,
                                                                          const json& rid,
                                                                          const json* kind) const {
  if (!rid.is_number_unsigned() && !(rid.is_number_integer() && rid.get<std::int64_t>() >= 0)) {
    return failure(args::invalid_args(call.command, "rid", args::type_text(rid, "a resource id")));
  }
  const auto number = rid.get<std::uint64_t>();
  auto node =
      number <= UINT32_MAX ? table.get_as<MenuNode>(static_cast<std::uint32_t>(number)) : nullptr;
  if (!node) return failure("no menu or menu item has the resource id " + std::to_string(number));
  if (kind != nullptr && !kind->is_null()) {
    if (!kind->is_string() || parse_menu_kind(kind->get<std::string>()) != node->kind) {
      return failure("the resource id " + std::to_string(number) + " is a " +
                     std::string(menu_kind_name(node->kind)) + ", not " +
                     (kind->is_string() ? "a " + kind->get<std::string>() : args::describe(*kind)));
    }
  }
  return node;
}

// A position past the end answers null instead of failing. The removed item leaves only this list;
// it stays in the page's table and can be added again.
Answer MenuService::remove_at(const MenuCall& c) {
  MORVA_TRY(check_holds_items(*c.node));
  auto& items = c.node->items;
  const std::size_t position = MORVA_TRY(position_arg(c.call));
  if (position >= items.size()) return nullptr;
  auto removed = items[position];
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
  return menu_ref(*removed);
}

Answer MenuService::remove(const MenuCall& c) {
  MORVA_TRY(check_holds_items(*c.node));
  auto& items = c.node->items;
  const json& v = MORVA_TRY(args::required(c.call.arguments, c.call.command, "item")).get();
  // The item may be given as a [rid, kind] array, a {rid, kind} object or a bare rid. Only the rid
  // is used, without a kind check.
  const json rid =
      v.is_array() && !v.empty() ? v[0] : (v.is_object() && v.contains("rid") ? v["rid"] : v);
  const auto item = MORVA_TRY(target(c.call, c.table, rid, nullptr));
  auto it = std::find(items.begin(), items.end(), item);
  if (it == items.end()) return failure("the item is not in this menu");
  items.erase(it);
  return nullptr;
}

// append, prepend and insert.
Answer MenuService::add_items(const MenuCall& c) {
  MORVA_TRY(check_holds_items(*c.node));
  MenuNode& menu = *c.node;
  const std::string& command = c.call.command;
  json list = MORVA_TRY(args::required(c.call.arguments, command, "items")).get();
  // One item may come on its own.
  if (!list.is_array() || (list.size() == 2 && list[0].is_number())) list = json::array({list});
  // prepend inserts at 0 and append at the end. insert reads `position`, which may equal the item
  // count.
  std::size_t at = command == "prepend" ? 0 : menu.items.size();
  if (command == "insert") {
    at = MORVA_TRY(position_arg(c.call));
    if (at > menu.items.size()) {
      return failure("position " + std::to_string(at) + " is past the menu's " +
                     std::to_string(menu.items.size()) + " items");
    }
  }
  // Every item first: a bad one adds nothing.
  std::vector<std::shared_ptr<MenuNode>> items = menu.items;
  for (const auto& entry : list)
    items.push_back(MORVA_TRY(item_from(c.call, c.table, entry, menu)));
  MORVA_TRY(check_items(items));
  // `menu.items` is still unchanged here, so its size marks where the new items begin in the
  // candidate list. Worked example: [A, B] with insert at 1 of [C] checks [A, B, C], and the menu
  // becomes [A, C, B].
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(at),
                    items.begin() + static_cast<std::ptrdiff_t>(menu.items.size()), items.end());
  return nullptr;
}

// Logical `at` points are scaled by the window's factor, or by 1.0 when the window has no state.
// The entries drawn are capped by `menu_entries`, and choices reach `item_chosen` by serial.
Answer MenuService::popup(const MenuCall& c) {
  if (!holds_items(c.node->kind)) return failure("only a Menu or a Submenu can pop up");
  const std::string label = MORVA_TRY(target_window(shell_, c.call, "window"));
  auto& platform = shell_.platform();
  const auto state = platform.window_state(label);
  platform::MenuPopupSpec spec;
  spec.at = MORVA_TRY(
      transform_error(popup_point(value_or_null(c.call, "at"), state ? state->scale_factor : 1.0),
                      args::as_invalid(c.call.command, "at")));
  spec.entries = menu_entries(c.node->items);
  spec.on_page_item = [this](const std::string& serial) { item_chosen(serial); };
  if (!platform.popup_menu(label, spec)) return failure("the window is gone");
  return nullptr;
}

// Rebuilds the whole bar from `app_menu_` as it is now. The About entry comes from the default
// menu that the manifest describes.
void MenuService::install_app_menu() {
  if (!app_menu_) return;
  const auto& m = shell_.manifest();
  auto about =
      desktop::to_spec(desktop::build_default_menu(m.identity, m.settings, m.identity.display_name))
          .about;
  auto spec = menu_bar_spec(*app_menu_, about);
  spec.on_page_item = [this](const std::string& serial) { item_chosen(serial); };
  shell_.platform().set_menu(spec);
}

// The table assigns `rid`. The serial entry lets backend reports find the node. Each call also
// sweeps out nodes that are no longer alive.
void MenuService::remember(const std::shared_ptr<MenuNode>& node, ResourceTable& table) {
  node->rid = table.add(node);
  nodes_[node->serial] = node;
  // Forget the nodes that have gone, so the map does not grow with every menu a page drops.
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    it = it->second.expired() ? nodes_.erase(it) : std::next(it);
  }
}

// Only PageLoaded matters. It clears the channel of every living node made by that page, the
// installed bar's nodes included. After that, choosing one of them only flips its check mark.
void MenuService::on_event(const AppEvent& event) {
  const auto* loaded = std::get_if<event::PageLoaded>(&event);
  if (loaded == nullptr) return;
  // The page shows another document now: the one that made these items is gone, and a menu bar
  // it installed stays but reports to nobody.
  std::lock_guard lock(mutex_);
  for (const auto& [serial, weak] : nodes_) {
    if (auto node = weak.lock(); node && node->page_label == loaded->label) node->handler.reset();
  }
}

// Gathers what the callback needs while holding the lock, then builds and runs the script after
// releasing it.
void MenuService::item_chosen(const std::string& serial) {
  std::string page_label;
  std::string document;
  std::uint32_t handler = 0;
  std::uint32_t index = 0;
  std::string id;
  {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(serial);
    if (it == nodes_.end()) return;
    auto node = it->second.lock();
    if (!node) return;
    // A check item's mark flips on every choice, whether or not a channel will hear about it.
    if (node->kind == MenuKind::kCheck) node->checked = !node->checked;
    if (!node->handler) return;
    page_label = node->page_label;
    document = node->document;
    handler = *node->handler;
    // The indices count up separately for each page and channel. Example: the first choice
    // reported to channel 7 of page "main" carries index 0, and the next carries 1.
    index = next_index_[{page_label, handler}]++;
    id = node->id;
  }
  const std::string script = bridge::for_document(
      document, "window." + std::string(names::kBridgeObject) + ".runCallback(" +
                    std::to_string(handler) + ", {index: " + std::to_string(index) +
                    ", message: " + json_quote(id) + "})");
  // No script runs when `for_document` yields an empty one, or when the page can no longer be
  // found.
  if (script.empty()) return;
  if (auto page = shell_.find_page(page_label)) page->evaluate_script(script);
}

}  // namespace morva::services
