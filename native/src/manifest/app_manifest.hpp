#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "manifest/asset_bundle.hpp"
#include "manifest/package_identity.hpp"
#include "manifest/permission_table.hpp"
#include "manifest/settings.hpp"

namespace morva {

// Morva's description of itself, fixed at build time, built once at start-up and read-only after.
struct AppManifest {
  AppSettings settings;
  PackageIdentity identity;
  std::optional<WindowIcon> app_icon;  // none: nothing sets the application icon at run time
  WindowIcon default_window_icon;
  std::shared_ptr<PermissionTable> permissions;  // shared: its scope cache is locked inside
  const AssetBundle* assets = nullptr;
  // The public API script, rendered by the bridge and handed in whole.
  std::string public_api_script;
  // The hosted chat page the start page hands the window to.
  std::string chat_url;
};

// Builds the manifest around a ready-made bundle and the rendered public API script. Fails only
// when the version text or a window pattern of the permission table does not parse. The
// manifest keeps a pointer to the bundle, which must outlive it (a temporary would not).
std::expected<AppManifest, std::string> build_manifest(const AssetBundle& assets,
                                                       std::string public_api_script = {},
                                                       std::string chat_url = {});
std::expected<AppManifest, std::string> build_manifest(const AssetBundle&& assets,
                                                       std::string public_api_script = {},
                                                       std::string chat_url = {}) = delete;

// The 32 x 32 RGBA window icon decoded from icons/32x32.png when the program was built.
WindowIcon default_window_icon();

}  // namespace morva
