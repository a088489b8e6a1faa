#include "services/menu_service.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/json_text.hpp"
#include "base/names.hpp"
#include "bridge/reply_encoding.hpp"
#include "calls/command_args.hpp"
#include "desktop/menu_model.hpp"
#include "services/window_service.hpp"

namespace morva::services {
namespace {

using nlohmann::json;

const std::set<std::string, std::less<>>& commands() {
  static const std::set<std::string, std::less<>> names = {"new",
                                                           "create_default",
                                                           "append",
                                                           "prepend",
                                                           "insert",
                                                           "remove",
                                                           "remove_at",
                                                           "items",
                                                           "get",
                                                           "text",
                                                           "set_text",
                                                           "is_enabled",
                                                           "set_enabled",
                                                           "is_checked",
                                                           "set_checked",
                                                           "set_accelerator",
                                                           "set_icon",
                                                           "popup",
                                                           "set_as_app_menu",
                                                           "set_as_window_menu",
                                                           "set_as_help_menu_for_nsapp",
                                                           "set_as_windows_menu_for_nsapp"};
  return names;
}

std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

// The value under `key`, or null when it is absent.
const json& value_or_null(const Arguments& arguments, std::string_view key) {
  static const json kNull;
  const auto* object = std::get_if<json>(&arguments);
  if (object == nullptr || !object->is_object()) return kNull;
  auto it = object->find(key);
  return it == object->end() ? kNull : *it;
}

std::expected<std::reference_wrapper<const json>, std::string> required(const PageCall& call,
                                                                        std::string_view key) {
  auto value = args::find(call.arguments, call.command, key);
  if (!value) return failure(args::invalid_args(call.command, key, value.error()));
  return *value;
}

std::expected<std::size_t, std::string> position_arg(const PageCall& call) {
  auto value = required(call, "position");
  if (!value) return failure(value.error());
  const json& v = *value;
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    return failure(args::invalid_args(call.command, "position", args::type_text(v, "a position")));
  }
  return v.get<std::size_t>();
}

std::expected<bool, std::string> bool_arg(const PageCall& call, std::string_view key) {
  auto value = required(call, key);
  if (!value) return failure(value.error());
  if (!value->get().is_boolean()) {
    return failure(args::invalid_args(call.command, key, args::type_text(*value, "a boolean")));
  }
  return value->get().get<bool>();
}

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

}  // namespace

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
  if (at.is_object() && at.size() == 1 && (at.contains("Physical") || at.contains("Logical"))) {
    point = at.contains("Physical") ? &at["Physical"] : &at["Logical"];
    if (at.contains("Logical")) factor = scale;
  }
  if (!point->is_object() || !point->contains("x") || !point->contains("y") ||
      !(*point)["x"].is_number() || !(*point)["y"].is_number()) {
    return failure("`at`: " + args::type_text(at, "a position {x, y}"));
  }
  const double x = (*point)["x"].get<double>() * factor;
  const double y = (*point)["y"].get<double>() * factor;
  if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e7 || std::abs(y) > 1e7) {
    return failure("`at`: the position is out of range");
  }
  return platform::PixelPoint{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

Handled MenuService::handle(PageCall& call) {
  if (!commands().contains(call.command)) return Handled::kNo;
  std::optional<Answer> result;
  {
    std::lock_guard lock(mutex_);
    result = answer(call);
  }
  if (*result) {
    call.reply->ok(**result);
  } else {
    call.reply->fail(result->error());
  }
  return Handled::kYes;
}

std::optional<MenuService::Answer> MenuService::answer(const PageCall& call) {
  const std::string& command = call.command;
  auto table_ptr = shell_.page_resources(call.webview_label);
  if (!table_ptr) return failure("the calling page is gone");
  ResourceTable& table = *table_ptr;

  if (command == "new") return create(call, table);
  if (command == "create_default") return create_default(call, table);
  if (command == "set_as_help_menu_for_nsapp" || command == "set_as_windows_menu_for_nsapp") {
    // Only one desktop gives the application a Help or Window menu of its own to fill; a
    // Linux menu bar shows exactly the submenus the app menu holds.
    auto rid = required(call, "rid");
    if (!rid) return failure(rid.error());
    auto menu = target(call, table, *rid, nullptr);
    if (!menu) return failure(menu.error());
    return Answer(nullptr);
  }

  auto rid = required(call, "rid");
  if (!rid) return failure(rid.error());
  const json& kind_value = value_or_null(call.arguments, "kind");
  auto node_found = target(call, table, *rid, kind_value.is_null() ? nullptr : &kind_value);
  if (!node_found) return failure(node_found.error());
  MenuNode& node = **node_found;

  if (command == "set_as_app_menu" || command == "set_as_window_menu") {
    if (node.kind != MenuKind::kMenu) return failure("only a Menu can be the menu bar");
    if (command == "set_as_window_menu") {
      // The bar is the application's, shown in every window, so a window's menu is the app's.
      auto label = target_window(shell_, call, "window");
      if (!label) return failure(label.error());
    }
    json previous = app_menu_ ? menu_ref(*app_menu_) : json(nullptr);
    app_menu_ = *node_found;
    install_app_menu();
    return Answer(previous);
  }
  if (command == "popup") return popup(call, node);

  const bool container = holds_items(node.kind);
  if (command == "items" || command == "get" || command == "append" || command == "prepend" ||
      command == "insert" || command == "remove" || command == "remove_at") {
    if (!container) return failure(not_for(node.kind, "items"));
  }
  Answer result = Answer(nullptr);
  if (command == "items") {
    json out = json::array();
    for (const auto& item : node.items) out.push_back(menu_ref(*item));
    return Answer(out);
  }
  if (command == "get") {
    auto id = args::required_string(call.arguments, command, "id");
    if (!id) return failure(id.error());
    for (const auto& item : node.items) {
      if (item->id == *id) return Answer(menu_ref(*item));
    }
    return Answer(nullptr);
  }
  if (command == "append" || command == "prepend" || command == "insert" || command == "remove" ||
      command == "remove_at") {
    result = change_items(call, table, node);
  } else if (command == "text") {
    if (!has_text(node.kind)) return failure(not_for(node.kind, "text"));
    return Answer(node.text);
  } else if (command == "set_text") {
    if (!has_text(node.kind)) return failure(not_for(node.kind, "text"));
    auto text = args::required_string(call.arguments, command, "text");
    if (!text) return failure(text.error());
    node.text = *text;
  } else if (command == "is_enabled") {
    if (node.kind == MenuKind::kMenu) return failure(not_for(node.kind, "enabled state"));
    return Answer(node.enabled);
  } else if (command == "set_enabled") {
    if (node.kind == MenuKind::kMenu) return failure(not_for(node.kind, "enabled state"));
    auto enabled = bool_arg(call, "enabled");
    if (!enabled) return failure(enabled.error());
    node.enabled = *enabled;
  } else if (command == "is_checked" || command == "set_checked") {
    if (node.kind != MenuKind::kCheck) return failure(not_for(node.kind, "check mark"));
    if (command == "is_checked") return Answer(node.checked);
    auto checked = bool_arg(call, "checked");
    if (!checked) return failure(checked.error());
    node.checked = *checked;
  } else if (command == "set_accelerator") {
    if (node.kind != MenuKind::kMenuItem && node.kind != MenuKind::kCheck &&
        node.kind != MenuKind::kIcon) {
      return failure(not_for(node.kind, "accelerator of its own"));
    }
    auto accelerator = args::optional_string(call.arguments, command, "accelerator");
    if (!accelerator) return failure(accelerator.error());
    std::string converted;
    if (*accelerator) {
      auto c = toolkit_accelerator(**accelerator);
      if (!c) return failure(args::invalid_args(command, "accelerator", c.error()));
      converted = *c;
    }
    node.accelerator = converted;
  } else if (command == "set_icon") {
    if (node.kind != MenuKind::kIcon) return failure(not_for(node.kind, "icon"));
    auto icon = args::optional_string(call.arguments, command, "icon", "a themed icon's name");
    if (!icon) return failure(icon.error());
    node.icon = icon->value_or("");
  }
  if (result && app_menu_) install_app_menu();
  return result;
}

MenuService::Answer MenuService::create(const PageCall& call, ResourceTable& table) {
  auto kind_text = args::required_string(call.arguments, call.command, "kind");
  if (!kind_text) return failure(kind_text.error());
  auto kind = parse_menu_kind(*kind_text);
  if (!kind) {
    return failure(args::invalid_args(call.command, "kind",
                                      "unknown kind " + json_quote(*kind_text) +
                                          ", expected one of Menu, Submenu, MenuItem, "
                                          "Predefined, Check, Icon"));
  }
  auto handler = channel_argument(call.arguments, call.command, "handler");
  if (!handler) return failure(handler.error());
  auto node = build(call, table, *kind, value_or_null(call.arguments, "options"), *handler);
  if (!node) return failure(node.error());
  return Answer(menu_ref(**node));
}

MenuService::Answer MenuService::create_default(const PageCall& call, ResourceTable& table) {
  const auto& m = shell_.manifest();
  auto menu = default_menu_tree(
      desktop::build_default_menu(m.identity, m.settings, m.identity.display_name));
  auto adopt = [&](auto& self, const std::shared_ptr<MenuNode>& node) -> void {
    node->page_label = call.webview_label;
    node->document = call.document;
    remember(node, table);
    for (const auto& child : node->items) self(self, child);
  };
  adopt(adopt, menu);
  return Answer(menu_ref(*menu));
}

std::expected<std::shared_ptr<MenuNode>, std::string> MenuService::build(
    const PageCall& call, ResourceTable& table, MenuKind kind, const json& options,
    std::optional<std::uint32_t> handler) {
  auto decoded = decode_menu_options(kind, options);
  if (!decoded) return failure(args::invalid_args(call.command, "options", decoded.error()));
  auto node = make_menu_node(kind, *decoded, shell_.manifest().identity.display_name);
  if (!node) return failure(args::invalid_args(call.command, "options", node.error()));
  (*node)->page_label = call.webview_label;
  (*node)->document = call.document;
  (*node)->handler = handler;
  std::vector<std::shared_ptr<MenuNode>> items;
  for (const auto& value : decoded->items) {
    auto item = item_from(call, table, value, **node);
    if (!item) return failure(item.error());
    items.push_back(std::move(*item));
  }
  if (auto ok = check_items(items); !ok) return failure(ok.error());
  (*node)->items = std::move(items);
  remember(*node, table);
  return node;
}

std::expected<std::shared_ptr<MenuNode>, std::string> MenuService::item_from(
    const PageCall& call, ResourceTable& table, const json& value, const MenuNode& parent) {
  // A reference to an item made before: [rid, kind] or {rid, kind}.
  if (value.is_array() && value.size() == 2) {
    auto item = target(call, table, value[0], &value[1]);
    if (!item) return failure(item.error());
    if (contains_node(**item, &parent)) {
      return failure("a menu cannot hold itself");
    }
    if ((*item)->kind == MenuKind::kMenu) return failure("a Menu cannot be an item; use a Submenu");
    return item;
  }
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

MenuService::Answer MenuService::change_items(const PageCall& call, ResourceTable& table,
                                              MenuNode& menu) {
  const std::string& command = call.command;
  if (command == "remove_at") {
    auto position = position_arg(call);
    if (!position) return failure(position.error());
    if (*position >= menu.items.size()) return Answer(nullptr);
    auto removed = menu.items[*position];
    menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(*position));
    return Answer(menu_ref(*removed));
  }
  if (command == "remove") {
    auto value = required(call, "item");
    if (!value) return failure(value.error());
    const json& v = *value;
    const json rid =
        v.is_array() && !v.empty() ? v[0] : (v.is_object() && v.contains("rid") ? v["rid"] : v);
    auto item = target(call, table, rid, nullptr);
    if (!item) return failure(item.error());
    auto it = std::find(menu.items.begin(), menu.items.end(), *item);
    if (it == menu.items.end()) return failure("the item is not in this menu");
    menu.items.erase(it);
    return Answer(nullptr);
  }
  auto value = required(call, "items");
  if (!value) return failure(value.error());
  json list = *value;
  // One item may come on its own.
  if (!list.is_array() || (list.size() == 2 && list[0].is_number())) list = json::array({list});
  std::size_t at = command == "prepend" ? 0 : menu.items.size();
  if (command == "insert") {
    auto position = position_arg(call);
    if (!position) return failure(position.error());
    if (*position > menu.items.size()) {
      return failure("position " + std::to_string(*position) + " is past the menu's " +
                     std::to_string(menu.items.size()) + " items");
    }
    at = *position;
  }
  // Every item first: a bad one adds nothing.
  std::vector<std::shared_ptr<MenuNode>> items;
  for (const auto& entry : list) {
    auto item = item_from(call, table, entry, menu);
    if (!item) return failure(item.error());
    items.push_back(std::move(*item));
  }
  items.insert(items.begin(), menu.items.begin(), menu.items.end());
  if (auto ok = check_items(items); !ok) return failure(ok.error());
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(at),
                    items.begin() + static_cast<std::ptrdiff_t>(menu.items.size()), items.end());
  return Answer(nullptr);
}

MenuService::Answer MenuService::popup(const PageCall& call, const MenuNode& menu) {
  if (!holds_items(menu.kind)) return failure("only a Menu or a Submenu can pop up");
  auto label = target_window(shell_, call, "window");
  if (!label) return failure(label.error());
  auto& platform = shell_.platform();
  const auto state = platform.window_state(*label);
  auto at = popup_point(value_or_null(call.arguments, "at"), state ? state->scale_factor : 1.0);
  if (!at) return failure(args::invalid_args(call.command, "at", at.error()));
  platform::MenuPopupSpec spec;
  spec.entries = menu_entries(menu.items);
  spec.at = *at;
  spec.on_page_item = [this](const std::string& serial) { item_chosen(serial); };
  if (!platform.popup_menu(*label, spec)) return failure("the window is gone");
  return Answer(nullptr);
}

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

void MenuService::remember(const std::shared_ptr<MenuNode>& node, ResourceTable& table) {
  node->rid = table.add(node);
  nodes_[node->serial] = node;
  // Forget the nodes that have gone, so the map does not grow with every menu a page drops.
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    it = it->second.expired() ? nodes_.erase(it) : std::next(it);
  }
}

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
    if (node->kind == MenuKind::kCheck) node->checked = !node->checked;
    if (!node->handler) return;
    page_label = node->page_label;
    document = node->document;
    handler = *node->handler;
    index = next_index_[{page_label, handler}]++;
    id = node->id;
  }
  const std::string script = bridge::for_document(
      document, "window." + std::string(names::kBridgeObject) + ".runCallback(" +
                    std::to_string(handler) + ", {index: " + std::to_string(index) +
                    ", message: " + json_quote(id) + "})");
  if (script.empty()) return;
  if (auto page = shell_.find_page(page_label)) page->evaluate_script(script);
}

}  // namespace morva::services
