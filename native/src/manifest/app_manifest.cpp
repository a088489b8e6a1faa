#include "manifest/app_manifest.hpp"

namespace morva {

std::expected<AppManifest, std::string> build_manifest(const AssetBundle& assets,
                                                       std::string public_api_script,
                                                       std::string chat_url) {
  AppManifest m;
  m.settings = make_app_settings();

  auto version = parse_semver(*m.settings.version);
  if (!version)
    return std::unexpected("invalid version \"" + *m.settings.version + "\": " + version.error());
  m.identity = PackageIdentity{
      .display_name = *m.settings.display_name,
      .version = std::move(*version),
      .authors = "you",
      .description = "A desktop app for the Morva chat",
      .package_name = "morva-release",
  };

  auto permissions = make_permission_table();
  if (!permissions) return std::unexpected(permissions.error());
  m.permissions = std::make_shared<PermissionTable>(std::move(*permissions));

  m.default_window_icon = default_window_icon();
  m.assets = &assets;
  m.public_api_script = std::move(public_api_script);
  m.chat_url = std::move(chat_url);
  return m;
}

}  // namespace morva
