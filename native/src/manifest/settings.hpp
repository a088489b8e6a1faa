/*
 * Declares the settings Morva's manifest holds: the app's names and identifier, one WindowSettings
 * per window, and security, build and packaging settings. It also holds raw JSON per plugin. Every
 * field has its default in the declaration, so make_app_settings sets only what differs. Each
 * struct but AppSettings compares with a defaulted operator== that covers every member, so a new
 * field takes part in equality with no more code.
 */
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace morva {

// Sizes and positions are logical pixels held as doubles; the window system applies the scale.
struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};
// Used for traffic_light_position.
struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

enum class Theme { kLight, kDark };
enum class TitleBarStyle { kVisible, kTransparent, kOverlay };
enum class BackgroundThrottling { kDisabled, kSuspend, kThrottle };
enum class ScrollBarStyle { kDefault, kFluentOverlay };

// A start page: a path inside the asset bundle, or an absolute address.
struct WindowUrl {
  enum class Kind { kApp, kExternal };
  // By default a page inside the asset bundle; with kExternal, value is taken as an absolute
  // address.
  Kind kind = Kind::kApp;
  std::string value = "index.html";
  bool operator==(const WindowUrl&) const = default;
};

// Either a flag, or a margin kept free on each side.
using PreventOverflow = std::variant<bool, LogicalSize>;

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<std::array<std::uint8_t, 4>> color;
  bool operator==(const WindowEffects&) const = default;
};

// The settings of one window, under the keys pages know them by.
struct WindowSettings {
  // make_app_settings keeps this default. The permission table grants commands only to windows its
  // "main" pattern admits, so a window under another label gets no grants.
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  // Absent means no position was given; x and y are separate optionals, so either can be set
  // alone.
  std::optional<double> x;
  std::optional<double> y;
  // Defaults of 800 by 600; make_app_settings sets 1200 by 820.
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  // Absent is distinct from holding false: absent means the field was never set.
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Morva window";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;  // absent: follow the system
  TitleBarStyle title_bar_style = TitleBarStyle::kVisible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  // Optional, so that absent stays distinct from an explicit true or false.
  std::optional<bool> devtools;
  // Four bytes, the same shape as WindowEffects::color.
  std::optional<std::array<std::uint8_t, 4>> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::kDefault;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  bool operator==(const WindowSettings&) const = default;
};

// A content security policy: one text, or directive name -> sources.
using Csp = std::variant<std::string, std::map<std::string, std::vector<std::string>>>;

struct LocalFileScheme {
  // Off by default, with no paths listed.
  bool enabled = false;
  std::vector<std::string> allowed_paths;
  bool operator==(const LocalFileScheme&) const = default;
};

struct BridgePattern {
  enum class Kind { kPlain, kIsolated };
  Kind kind = Kind::kPlain;
  std::string isolation_dir;  // only for kIsolated
  bool operator==(const BridgePattern&) const = default;
};

struct SecuritySettings {
  std::optional<Csp> content_security_policy;
  std::optional<Csp> dev_content_security_policy;
  bool freeze_object_prototype = false;
  // Either a flag or a list of names; defaults to the flag false.
  std::variant<bool, std::vector<std::string>> csp_modification_disabled = false;
  LocalFileScheme local_file_scheme;
  BridgePattern bridge_pattern;
  // Empty by default, and make_app_settings adds none.
  std::vector<std::string> capability_list;
  std::optional<std::map<std::string, std::string>> response_headers;
  bool operator==(const SecuritySettings&) const = default;
};

struct BuildSettings {
  // The same value make_app_settings sets.
  std::string frontend_dist = "../src";
  std::optional<std::string> dev_server_url;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::vector<std::string> features;
  bool remove_unused_commands = false;
  std::vector<std::string> additional_watch_folders;
  bool operator==(const BuildSettings&) const = default;
};

struct PackagingSettings {
  // Off by default; make_app_settings turns it on and lists five icon files.
  bool active = false;
  std::string targets = "all";
  std::vector<std::string> icon_files;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> license_file;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::vector<std::string> file_associations;
  std::vector<std::string> resources;
  std::vector<std::string> external_binaries;
  bool create_updater_artifacts = false;
  bool use_local_tools_dir = false;
  bool operator==(const PackagingSettings&) const = default;
};

// Declares no operator==, unlike the structs above it.
struct AppSettings {
  std::optional<std::string> display_name;
  std::optional<std::string> executable_name;
  // Held as text. make_app_settings sets "0.1.0", which parse_semver reads as 0.1.0 with no
  // pre-release or build identifiers.
  std::optional<std::string> version;
  std::string app_identifier;
  // Empty by default; make_app_settings adds one window.
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  bool tray_icon = false;  // no tray settings exist in this program
  bool private_mac_apis = false;
  bool inject_public_api = false;
  bool linux_app_id_from_identifier = false;
  BuildSettings build;
  PackagingSettings packaging;
  // Raw JSON per plugin name, left uninterpreted here.
  std::map<std::string, nlohmann::json> plugin_settings;
};

// Morva's own settings. Pure construction of constants; called once, on the manifest thread.
AppSettings make_app_settings();

}  // namespace morva
