/*
 * Tests the table that decides which commands a page may call. make_permission_table builds
 * Morva's own table, which is checked against a hand-written list of granted commands, a list of
 * texts that must be refused, and its single opener URL scope. rich_table builds a table by hand
 * to reach deny entries, remote grants, web view patterns and command scopes. lookup filters a
 * command's grants by window label, web view label and origin. namespace_scope and command_scope
 * then turn the stored JSON scope values into typed lists through a converter, keeping the result
 * per entry type only after a success.
 */
#include "manifest/permission_table.hpp"

#include <gtest/gtest.h>

#include <set>

namespace morva {
namespace {

// One local origin and one remote origin, shared by every lookup below.
const Origin kLocal = Origin::local();
const Origin kRemote = Origin::remote("https://morva.app");

// Every command the table grants, written out here independently of the table's own source.
const std::vector<std::string> kGranted = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:app|morva_version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

// Prefixes each command with "plugin:<service>|", the form used by the table's keys.
std::vector<std::string> service_commands(const std::string& service,
                                          std::initializer_list<const char*> commands) {
  std::vector<std::string> out;
  for (const char* c : commands) out.push_back("plugin:" + service + "|" + c);
  return out;
}

// Commands the services provide that the table must not grant, plus texts that only look like
// granted ones.
std::vector<std::string> not_granted() {
  std::vector<std::string> out;
  auto add = [&](std::vector<std::string> more) {
    out.insert(out.end(), more.begin(), more.end());
  };
  add(service_commands(
      "app", {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
              "remove_data_store", "set_app_theme", "set_dock_visibility"}));
  add(service_commands(
      "webview", {"clear_all_browsing_data", "create_webview", "create_webview_window", "print",
                  "reparent", "set_webview_auto_resize", "set_webview_background_color",
                  "set_webview_focus", "set_webview_position", "set_webview_size",
                  "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}));
  add(service_commands("window", {"center",
                                  "close",
                                  "create",
                                  "destroy",
                                  "hide",
                                  "maximize",
                                  "minimize",
                                  "request_user_attention",
                                  "set_always_on_bottom",
                                  "set_always_on_top",
                                  "set_background_color",
                                  "set_badge_count",
                                  "set_badge_label",
                                  "set_closable",
                                  "set_content_protected",
                                  "set_cursor_grab",
                                  "set_cursor_icon",
                                  "set_cursor_position",
                                  "set_cursor_visible",
                                  "set_decorations",
                                  "set_effects",
                                  "set_enabled",
                                  "set_focus",
                                  "set_focusable",
                                  "set_fullscreen",
                                  "set_icon",
                                  "set_ignore_cursor_events",
                                  "set_max_size",
                                  "set_maximizable",
                                  "set_min_size",
                                  "set_minimizable",
                                  "set_overlay_icon",
                                  "set_position",
                                  "set_progress_bar",
                                  "set_resizable",
                                  "set_shadow",
                                  "set_simple_fullscreen",
                                  "set_size",
                                  "set_size_constraints",
                                  "set_skip_taskbar",
                                  "set_theme",
                                  "set_title",
                                  "set_title_bar_style",
                                  "set_visible_on_all_workspaces",
                                  "show",
                                  "start_dragging",
                                  "start_resize_dragging",
                                  "toggle_maximize",
                                  "unmaximize",
                                  "unminimize"}));
  // Texts that differ from a granted command by case, a trailing space, an extra "|" part, a
  // missing prefix or a "*", and that the test expects to match nothing.
  add({"plugin:opener|open_path", "greet", "plugin:opener", "plugin:Opener|open_url",
       "plugin:opener|Open_url", "plugin:opener|open_url ", "plugin:opener|open_url|x",
       "opener|open_url", "plugin:window|*", "plugin:*|title"});
  return out;
}

// Records a test failure with the error text if the table cannot be built.
PermissionTable morva_table() {
  auto table = make_permission_table();
  EXPECT_TRUE(table) << table.error();
  return std::move(*table);
}

// Dereferences the parse result without checking it, so every pattern passed here must parse.
Glob glob(const char* pattern) { return *Glob::parse(pattern); }

TEST(PermissionTable, GrantsExactlyTheListedCommandsToLocalPagesOfWindowMain) {
  const PermissionTable table = morva_table();
  // Each granted command holds exactly one grant: local origin, window pattern "main", no web view
  // patterns and no scope id.
  const CommandGrant expected{GrantOrigin::local(), {glob("main")}, {}, std::nullopt};

  std::set<std::string> keys;
  // The table's keys must equal kGranted exactly, so a grant added to or missing from the table
  // fails the test.
  for (const auto& [text, grants] : table.allow_table()) keys.insert(text);
  EXPECT_EQ(keys, std::set<std::string>(kGranted.begin(), kGranted.end()));
  // Pins the length of the hand-written list.
  EXPECT_EQ(kGranted.size(), 94u);  // guards the hand-written list above against a slip

  for (const auto& text : kGranted) {
    SCOPED_TRACE(text);
    auto found = table.lookup(text, "main", "main", kLocal);
    EXPECT_TRUE(found) << text;
    if (!found) continue;
    EXPECT_EQ(*found, std::vector<CommandGrant>{expected}) << text;
    // A window other than "main" is refused even though the command is granted.
    EXPECT_FALSE(table.lookup(text, "other", "other", kLocal)) << text;
    // The web view label alone does not help: the grant has no web view patterns.
    EXPECT_FALSE(table.lookup(text, "other", "main", kLocal)) << text;
    // Remote pages are refused because each grant is for the local origin.
    EXPECT_FALSE(table.lookup(text, "main", "main", kRemote)) << text;
  }
}

TEST(PermissionTable, GrantsNothingElse) {
  const PermissionTable table = morva_table();
  for (const auto& text : not_granted()) {
    EXPECT_FALSE(table.lookup(text, "main", "main", kLocal)) << text;
    EXPECT_FALSE(table.lookup(text, "other", "other", kLocal)) << text;
    EXPECT_FALSE(table.lookup(text, "main", "main", kRemote)) << text;
  }
}

TEST(PermissionTable, HoldsTheOpenerUrlScopeAndNothingElse) {
  const PermissionTable table = morva_table();
  // Morva's table has no deny entries, no command scopes and no permissions of the app's own; its
  // only scope belongs to the opener namespace.
  EXPECT_TRUE(table.deny_table().empty());
  EXPECT_TRUE(table.command_scopes().empty());
  EXPECT_FALSE(table.app_has_own_permissions());
  ASSERT_EQ(table.namespace_scopes().size(), 1u);
  const auto& opener = table.namespace_scopes().at("opener");
  // The allowed URL patterns are kept as raw JSON objects in this order; they are converted only
  // when a caller asks through namespace_scope.
  const std::vector<nlohmann::json> urls = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  EXPECT_EQ(opener.allow, urls);
  EXPECT_TRUE(opener.deny.empty());
}

// A table that exercises what Morva's own table leaves unused: deny entries, remote grants,
// web view patterns, several grants per command and command scopes.
PermissionTable rich_table() {
  PermissionTable::GrantMap allow;
  // Four grants for "cmd": local on window "main" with scope 1; remote "*.example.com" on "main"
  // with scope 2; local on windows "win-" plus one digit or web view "panel", with no scope; and
  // local on any window with scope 2.
  allow["cmd"] = {
      {GrantOrigin::local(), {glob("main")}, {}, 1},
      {GrantOrigin::remote(glob("https://*.example.com*")), {glob("main")}, {}, 2},
      {GrantOrigin::local(), {glob("win-[0-9]")}, {glob("panel")}, std::nullopt},
      {GrantOrigin::local(), {glob("*")}, {}, 2},
  };
  // "denied" is allowed everywhere, both locally and remotely, but the deny map below names it for
  // the local origin.
  allow["denied"] = {{GrantOrigin::local(), {glob("*")}, {}, std::nullopt},
                     {GrantOrigin::remote(glob("*")), {glob("*")}, {}, std::nullopt}};
  // Points at scope id 9, which the scope map below does not hold.
  allow["ghost-scope"] = {{GrantOrigin::local(), {glob("*")}, {}, 9}};
  PermissionTable::GrantMap deny;
  deny["denied"] = {{GrantOrigin::local(), {glob("nowhere")}, {}, std::nullopt}};
  PermissionTable::CommandScopes scopes;
  scopes[1] = {{"a1", "a2"}, {"d1"}};
  scopes[2] = {{"b1"}, {"e1", "e2"}};
  PermissionTable::NamespaceScopes namespaces;
  namespaces["svc"] = {{"n1", "n2"}, {"m1"}};
  // The value 7 is not text, so a text converter fails partway through this namespace.
  namespaces["bad"] = {{"n1", 7}, {}};
  return PermissionTable(std::move(allow), std::move(deny), std::move(scopes),
                         std::move(namespaces), true);
}

// Reduces a lookup result to its scope ids in order; a refused lookup and a lookup with no
// matching grants both give an empty list.
std::vector<std::optional<std::uint64_t>> scope_ids(
    const std::optional<std::vector<CommandGrant>>& grants) {
  std::vector<std::optional<std::uint64_t>> out;
  if (grants) {
    for (const auto& g : *grants) out.push_back(g.scope_id);
  }
  return out;
}

TEST(PermissionTable, LookupSelectsMatchingGrantsInStoredOrder) {
  const PermissionTable table = rich_table();
  struct Case {
    const char* window;
    const char* webview;
    Origin origin;
    std::vector<std::optional<std::uint64_t>> selected;
  };
  // For "main"/"main" local, the first and fourth grants match, giving 1 then 2. "win-3" matches
  // the third grant by window and "panel" by web view, and both also match "*". Remote
  // chat.example.com on "main" matches only the remote grant. example.org fails its origin
  // pattern, and window "x" fails its window pattern.
  const Case cases[] = {
      {"main", "main", kLocal, {1, 2}},
      {"win-3", "x", kLocal, {std::nullopt, 2}},
      {"x", "panel", kLocal, {std::nullopt, 2}},
      {"main", "main", Origin::remote("https://chat.example.com"), {2}},
      {"main", "main", Origin::remote("https://example.org"), {}},
      {"x", "x", Origin::remote("https://chat.example.com"), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scope_ids(table.lookup("cmd", c.window, c.webview, c.origin)), c.selected)
        << c.window << " / " << c.webview << " / " << c.origin.url;
  }
}

TEST(PermissionTable, ADenyEntryForTheOriginWinsWhateverTheLabels) {
  const PermissionTable table = rich_table();
  // The deny grant names a window that never calls: its origin alone decides.
  EXPECT_FALSE(table.lookup("denied", "main", "main", kLocal));
  // The deny entry is local, so a remote caller still receives the remote allow grant.
  EXPECT_TRUE(table.lookup("denied", "main", "main", kRemote));
}

// Non-text values read as the empty text.
std::string as_text(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : ""; }

// Converts texts; counts its calls and refuses anything else.
struct CountingConverter {
  int calls = 0;
  // The returned converter captures this, so the CountingConverter must outlive every use of the
  // converter. It wraps each text in angle brackets and refuses anything else.
  ScopeConverter<std::string> fn() {
    return [this](const nlohmann::json& v) -> std::expected<std::string, std::string> {
      ++calls;
      if (!v.is_string()) return std::unexpected(std::string("not a text: ") + v.dump());
      std::string out = "<";
      out += as_text(v);
      out += '>';
      return out;
    };
  }
};

TEST(PermissionTable, NamespaceScopeConvertsOnceAndCachesOnlySuccess) {
  const PermissionTable table = rich_table();
  CountingConverter convert;
  // "svc" holds three values (n1, n2, m1). The first round converts all three, and the second is
  // served from the cache, so calls stays at 3.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto scope = table.namespace_scope<std::string>("svc", convert.fn());
    EXPECT_TRUE(scope) << scope.error();
    if (!scope) continue;
    EXPECT_EQ(scope->allow, (std::vector<std::string>{"<n1>", "<n2>"}));
    EXPECT_EQ(scope->deny, (std::vector<std::string>{"<m1>"}));
  }
  EXPECT_EQ(convert.calls, 3);

  // Stops at the first value that does not convert, and converts again next time.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // For "bad", n1 converts and then 7 fails, which is two calls per round; nothing is kept, so
    // the second round repeats both, giving 3 + 2 * 2.
    auto scope = table.namespace_scope<std::string>("bad", convert.fn());
    EXPECT_FALSE(scope);
    if (scope) continue;
    EXPECT_EQ(scope.error(), "not a text: 7");
  }
  EXPECT_EQ(convert.calls, 3 + 2 * 2);

  // A namespace with no entry gives an empty scope, not an error.
  auto none = table.namespace_scope<std::string>("other", convert.fn());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->allow.empty() && none->deny.empty());
}

TEST(PermissionTable, NamespaceScopeCacheIsPerEntryType) {
  const PermissionTable table = rich_table();
  int sizes = 0;
  // Each text maps to its length, so "n1" and "n2" both give 2.
  ScopeConverter<std::size_t> to_size = [&](const nlohmann::json& v) {
    ++sizes;
    return std::expected<std::size_t, std::string>(as_text(v).size());
  };
  CountingConverter texts;
  // The cached text scope does not answer a size_t request. The size converter runs three times on
  // the first call and not at all on the repeat, and the text converter is not called again.
  ASSERT_TRUE(table.namespace_scope<std::string>("svc", texts.fn()));
  auto first = table.namespace_scope<std::size_t>("svc", to_size);
  auto again = table.namespace_scope<std::size_t>("svc", to_size);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->allow, (std::vector<std::size_t>{2, 2}));
  EXPECT_EQ(again->allow, first->allow);
  EXPECT_EQ(sizes, 3);
  EXPECT_EQ(texts.calls, 3);
}

TEST(PermissionTable, CommandScopeJoinsTheGrantsScopesInOrderAndConvertsEachOnce) {
  const PermissionTable table = rich_table();
  auto grants = table.lookup("cmd", "main", "main", kLocal);  // scope ids 1 then 2
  ASSERT_TRUE(grants);
  CountingConverter convert;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Scopes 1 and 2 hold six values (a1, a2, d1 and b1, e1, e2). They are joined in grant order
    // into allow and deny lists, all six convert in the first round, and the second round reuses
    // them.
    auto scope = table.command_scope<std::string>(*grants, convert.fn());
    EXPECT_TRUE(scope) << scope.error();
    if (!scope) continue;
    EXPECT_EQ(scope->allow, (std::vector<std::string>{"<a1>", "<a2>", "<b1>"}));
    EXPECT_EQ(scope->deny, (std::vector<std::string>{"<d1>", "<e1>", "<e2>"}));
  }
  EXPECT_EQ(convert.calls, 6);

  // Grants without a scope id contribute nothing.
  auto unscoped =
      table.command_scope<std::string>(*table.lookup("denied", "a", "a", kRemote), convert.fn());
  // For a remote origin, "denied" yields only its remote grant, which has no scope id, and the
  // local deny entry does not apply.
  ASSERT_TRUE(unscoped);
  EXPECT_TRUE(unscoped->allow.empty() && unscoped->deny.empty());
}

TEST(PermissionTable, CommandScopeFailsWhenAScopeDoesNotConvertOrDoesNotExist) {
  const PermissionTable table = rich_table();
  auto grants = table.lookup("cmd", "main", "main", kLocal);
  ASSERT_TRUE(grants);
  int calls = 0;
  // Refuses the second list's values, so scope 1 converts and scope 2 fails.
  ScopeConverter<std::string> picky =
      [&](const nlohmann::json& v) -> std::expected<std::string, std::string> {
    ++calls;
    if (as_text(v).starts_with("b")) return std::unexpected(std::string("no b"));
    return as_text(v);
  };
  // Each attempt converts a1, a2 and d1 from scope 1 and then fails on b1, which makes four calls
  // per attempt.
  EXPECT_EQ(table.command_scope<std::string>(*grants, picky).error(), "no b");
  EXPECT_EQ(table.command_scope<std::string>(*grants, picky).error(), "no b");
  // Nothing was kept from the failed lookups: scope 1 converted again each time.
  EXPECT_EQ(calls, 2 * 4);

  // The grant is found, but its scope id 9 has no stored scope, so command_scope fails.
  auto ghost = table.lookup("ghost-scope", "main", "main", kLocal);
  ASSERT_TRUE(ghost);
  CountingConverter convert;
  EXPECT_FALSE(table.command_scope<std::string>(*ghost, convert.fn()));
}

TEST(PermissionTable, OpenerScopeOfMorvasTableConvertsOnce) {
  const PermissionTable table = morva_table();
  int calls = 0;
  // Takes the "url" member of each stored object; json's at() throws if the member is missing.
  ScopeConverter<std::string> url = [&](const nlohmann::json& v) {
    ++calls;
    return std::expected<std::string, std::string>(v.at("url").get<std::string>());
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto scope = table.namespace_scope<std::string>("opener", url);
    EXPECT_TRUE(scope);
    if (!scope) continue;
    EXPECT_EQ(scope->allow,
              (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  }
  // The four URL patterns are converted once, in the first round, and reused in the second.
  EXPECT_EQ(calls, 4);
  // The open_url grant has no scope id, so its command scope is empty; the URL patterns come only
  // from the namespace scope.
  auto grants = table.lookup("plugin:opener|open_url", "main", "main", kLocal);
  ASSERT_TRUE(grants);
  auto command = table.command_scope<std::string>(*grants, url);
  ASSERT_TRUE(command);
  EXPECT_TRUE(command->allow.empty() && command->deny.empty());
}

}  // namespace
}  // namespace morva
