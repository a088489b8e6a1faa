/*
 * Builds the manifest from the build-time settings, the parsed version, the permission table, the
 * default icon and the caller's bundle, script and chat address; a version or table that fails to
 * parse yields an error text.
 */
#include "manifest/app_manifest.hpp"

#include "base/try.hpp"

namespace morva {

std::expected<AppManifest, std::string> build_manifest(const AssetBundle& assets,
                                                       std::string public_api_script,
                                                       std::string chat_url) {
  AppManifest m;
  m.settings = make_app_settings();

  m.identity = PackageIdentity{
      .display_name = *m.settings.display_name,
      .version = MORVA_TRY(
          transform_error(parse_semver(*m.settings.version),
                          with_prefix("invalid version \"" + *m.settings.version + "\": "))),
      .authors = "you",
      .description = "A desktop app for the Morva chat",
      .package_name = "morva-release",
  };

  m.permissions = std::make_shared<PermissionTable>(MORVA_TRY(make_permission_table()));

  m.default_window_icon = default_window_icon();
  // Only the address is stored, so the bundle must outlive the manifest.
  m.assets = &assets;
  m.public_api_script = std::move(public_api_script);
  m.chat_url = std::move(chat_url);
  return m;
}

}  // namespace morva
