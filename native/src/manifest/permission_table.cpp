/*
 * Builds the permission table and answers which grants of a command admit a calling page.
 * make_permission_table gives every command of the services in kAllowed one grant, for local pages
 * of the window "main". It adds the opener's URL patterns as a namespace scope and leaves deny
 * grants and command scopes empty. lookup holds the table's lock and checks deny grants before
 * allow grants. The move constructor carries the caches across under the source's lock.
 */
#include "manifest/permission_table.hpp"

namespace morva {

PermissionTable::PermissionTable(GrantMap allow, GrantMap deny, CommandScopes command_scopes,
                                 NamespaceScopes namespace_scopes, bool app_has_own_permissions)
    : allow_(std::move(allow)),
      deny_(std::move(deny)),
      command_scopes_(std::move(command_scopes)),
      namespace_scopes_(std::move(namespace_scopes)),
      app_has_own_permissions_(app_has_own_permissions) {}

PermissionTable::PermissionTable(PermissionTable&& other) noexcept
    : allow_(std::move(other.allow_)),
      deny_(std::move(other.deny_)),
      command_scopes_(std::move(other.command_scopes_)),
      namespace_scopes_(std::move(other.namespace_scopes_)),
      app_has_own_permissions_(other.app_has_own_permissions_) {
  // The new table keeps its own fresh mutex; the source's lock is held only while its two caches
  // move.
  std::lock_guard lock(other.mutex_);
  namespace_cache_ = std::move(other.namespace_cache_);
  command_cache_ = std::move(other.command_cache_);
}

std::optional<std::vector<CommandGrant>> PermissionTable::lookup(std::string_view command,
                                                                 std::string_view window_label,
                                                                 std::string_view webview_label,
                                                                 const Origin& origin) const {
  std::lock_guard lock(mutex_);
  // A deny grant whose origin admits the caller refuses the call whatever the window and webview
  // labels; labels are checked only on allow grants.
  if (auto denied = deny_.find(command); denied != deny_.end()) {
    for (const auto& grant : denied->second) {
      if (grant.origin.admits(origin)) return std::nullopt;
    }
  }
  auto allowed = allow_.find(command);
  if (allowed == allow_.end()) return std::nullopt;
  std::vector<CommandGrant> selected;
  for (const auto& grant : allowed->second) {
    // Both the origin and the labels must match. A call from a window the "main" pattern does not
    // admit selects nothing and gets nullopt.
    if (grant.origin.admits(origin) && grant.admits_labels(window_label, webview_label)) {
      // Grants are copied out in stored order, so the result stands on its own once the lock is
      // released.
      selected.push_back(grant);
    }
  }
  if (selected.empty()) return std::nullopt;
  return selected;
}

namespace {

// Pairs a service namespace with the command names granted in it.
struct ServiceCommands {
  std::string_view service;
  std::vector<std::string_view> commands;
};

// The union of the default permission sets Morva's one capability names: those of the nine core
// namespaces and of the link-opening service. Every default set consists of allow permissions
// only, so nothing is denied.
const ServiceCommands kAllowed[] = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "morva_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

constexpr std::string_view kGrantedWindow = "main";

}  // namespace

std::expected<PermissionTable, std::string> make_permission_table() {
  // Parsed once, then copied into every command's grant.
  Glob main_window = MORVA_TRY(Glob::parse(kGrantedWindow));
  // No grant names a command scope, so command_scope returns empty lists for all of them.
  const CommandGrant grant{
      .origin = GrantOrigin::local(),
      .window_patterns = {std::move(main_window)},
      .webview_patterns = {},
      .scope_id = std::nullopt,
  };

  PermissionTable::GrantMap allow;
  for (const auto& [service, commands] : kAllowed) {
    for (auto command : commands) {
      // Keys take the form "plugin:<service>|<command>", for example "plugin:app|version". Each
      // key gets its own one-element copy of the grant.
      allow.emplace("plugin:" + std::string(service) + "|" + std::string(command),
                    std::vector<CommandGrant>{grant});
    }
  }

  // The opener's default set also carries the web, mail and telephone addresses it may open.
  const auto url = [](std::string_view pattern) {
    return nlohmann::json::object({{"url", std::string(pattern)}});
  };
  PermissionTable::NamespaceScopes namespace_scopes;
  // Four allow entries, each a JSON object {"url": pattern}. namespace_scope("opener", ...)
  // converts them on first use and caches the result.
  namespace_scopes.emplace("opener", ScopeLists{.allow = {url("mailto:*"), url("tel:*"),
                                                          url("http://*"), url("https://*")},
                                                .deny = {}});

  // Empty deny map and command scopes; the table is moved into the expected through the move
  // constructor above.
  return PermissionTable(std::move(allow), {}, {}, std::move(namespace_scopes),
                         /*app_has_own_permissions=*/false);
}

}  // namespace morva
