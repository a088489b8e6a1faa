#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "calls/command_table.hpp"
#include "services/menu_items.hpp"
#include "services/shell.hpp"

namespace morva::services {

// Reads a channel argument: the page's channel object crosses the bridge as a prefixed text
// (names::kChannelArgPrefix + callback id); a bare callback id is taken too.
std::expected<std::optional<std::uint32_t>, std::string> channel_argument(
    const Arguments& arguments, std::string_view command, std::string_view key);

// A point for `popup`: {x, y} or {Physical: {x, y}} in device pixels, {Logical: {x, y}} in
// points (scaled by `scale`); null for "at the pointer".
std::expected<std::optional<platform::PixelPoint>, std::string> popup_point(
    const nlohmann::json& at, double scale);

// The `menu` service: menus that pages build, read and change, pop up in their window, or make
// the application's menu bar. Menus and items live in the building page's resource table; a
// menu that has become the menu bar is also held by the service, so the bar outlives the page
// that built it and the closing of its number. Choosing an item sends its id to the channel the
// page gave when it made the item (or the menu it was made in).
class MenuService final : public TableService {
 public:
  explicit MenuService(Shell& shell);
  std::string_view name() const override { return "menu"; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }

  void on_event(const AppEvent& event) override;
  // The backend's report that an item was chosen, by its serial.
  void item_chosen(const std::string& serial);

 private:
  // A call as a menu command sees it: every command runs under the service's lock, on the
  // calling page's resource table, and most act on the menu or item the call names (`rid`, and
  // `kind` when given).
  struct MenuCall {
    const PageCall& call;
    ResourceTable& table;
    std::shared_ptr<MenuNode> node;  // null for a command that names none
  };
  using Step = Answer (MenuService::*)(const MenuCall&);
  enum class Names { kNothing, kNode, kNodeItChanges };
  static std::vector<Command> commands(MenuService* self);
  Answer run(const PageCall& call, Step step, Names names);

  Answer create(const MenuCall& c);
  Answer create_default(const MenuCall& c);
  Answer accept_desktop_menu(const MenuCall& c);
  Answer set_as_app_menu(const MenuCall& c);
  Answer set_as_window_menu(const MenuCall& c);
  Answer popup(const MenuCall& c);
  Answer items(const MenuCall& c);
  Answer get(const MenuCall& c);
  Answer add_items(const MenuCall& c);
  Answer remove(const MenuCall& c);
  Answer remove_at(const MenuCall& c);
  Answer text(const MenuCall& c);
  Answer set_text(const MenuCall& c);
  Answer is_enabled(const MenuCall& c);
  Answer set_enabled(const MenuCall& c);
  Answer is_checked(const MenuCall& c);
  Answer set_checked(const MenuCall& c);
  Answer set_accelerator(const MenuCall& c);
  Answer set_icon(const MenuCall& c);

  // Makes an item from an inline description or finds the one a reference names.
  std::expected<std::shared_ptr<MenuNode>, std::string> item_from(const PageCall& call,
                                                                  ResourceTable& table,
                                                                  const nlohmann::json& value,
                                                                  const MenuNode& parent);
  std::expected<std::shared_ptr<MenuNode>, std::string> build(const PageCall& call,
                                                              ResourceTable& table, MenuKind kind,
                                                              const nlohmann::json& options,
                                                              std::optional<std::uint32_t> handler);
  std::expected<std::shared_ptr<MenuNode>, std::string> target(const PageCall& call,
                                                               ResourceTable& table,
                                                               const nlohmann::json& rid,
                                                               const nlohmann::json* kind) const;
  void install_app_menu();
  void remember(const std::shared_ptr<MenuNode>& node, ResourceTable& table);

  Shell& shell_;
  std::mutex mutex_;
  // Every node a page made, by serial, for the backend's reports.
  std::map<std::string, std::weak_ptr<MenuNode>> nodes_;
  std::shared_ptr<MenuNode> app_menu_;
  // The next message index of each (page, channel).
  std::map<std::pair<std::string, std::uint32_t>, std::uint32_t> next_index_;
};

}  // namespace morva::services
