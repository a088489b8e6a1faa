/*
 * Pins the built-in application settings and manifest. make_app_settings gives one main window
 * that differs from the WindowSettings defaults only in title and size. build_manifest adds
 * identity, a 32 by 32 default window icon and a pointer to the bundle it was given. parse_semver
 * accepts only full semantic versions that print back unchanged, and check_icon matches icon sizes
 * against the byte count. bundle_type reads the package kind from the last three characters of a
 * marker.
 */
#include "manifest/settings.hpp"

#include <gtest/gtest.h>

#include "manifest/app_manifest.hpp"

namespace morva {
namespace {

TEST(Settings, TheMainWindowIsMorvaAt1200By820AndOtherwiseDefault) {
  const AppSettings s = make_app_settings();
  ASSERT_EQ(s.windows.size(), 1u);
  WindowSettings expected;   // every default ...
  expected.title = "Morva";  // ... but the three the project sets
  expected.width = 1200;
  expected.height = 820;
  // Comparing the whole struct catches a drift in any field, not only the three set here.
  EXPECT_EQ(s.windows[0], expected);
  // Because the window equals a defaulted struct, this label and URL are also the WindowSettings
  // defaults.
  EXPECT_EQ(s.windows[0].label, "main");
  EXPECT_EQ(s.windows[0].url, (WindowUrl{WindowUrl::Kind::kApp, "index.html"}));
}

TEST(Settings, WindowDefaultsAreTheGenericOnes) {
  const WindowSettings d;
  EXPECT_EQ(d.width, 800);
  EXPECT_EQ(d.height, 600);
  EXPECT_TRUE(d.create && d.resizable && d.decorations && d.focus && d.visible && d.closable);
  EXPECT_TRUE(d.drag_drop_enabled && d.allow_link_preview && d.shadow &&
              d.general_autofill_enabled);
  EXPECT_FALSE(d.center || d.fullscreen || d.maximized || d.incognito || d.zoom_hotkeys_enabled);
  // These are optional fields, all unset by default.
  EXPECT_FALSE(d.x || d.min_width || d.max_height || d.theme || d.devtools || d.user_agent);
}

TEST(Settings, TopLevelValuesAndGroups) {
  const AppSettings s = make_app_settings();
  EXPECT_EQ(s.display_name, "Morva");
  EXPECT_EQ(s.version, "0.1.0");
  EXPECT_FALSE(s.executable_name.has_value());
  // Only checks that the identifier has at least one dot-separated part.
  EXPECT_EQ(s.app_identifier.find('.') != std::string::npos, true);
  EXPECT_TRUE(s.inject_public_api);
  EXPECT_FALSE(s.private_mac_apis || s.linux_app_id_from_identifier || s.tray_icon);
  EXPECT_TRUE(s.plugin_settings.empty());
  EXPECT_EQ(s.security, SecuritySettings{});  // no policy, plain bridge, nothing frozen
  EXPECT_EQ(s.build.frontend_dist, "../src");
  EXPECT_FALSE(s.build.dev_server_url.has_value());
  EXPECT_TRUE(s.packaging.active);
  EXPECT_EQ(
      s.packaging.icon_files,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(s.packaging.copyright || s.packaging.publisher);
}

TEST(Manifest, CarriesTheIdentityAndTheWindowIcon) {
  const AssetBundle empty;
  auto m = build_manifest(empty);
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->identity.display_name, "Morva");
  EXPECT_EQ(to_string(m->identity.version), "0.1.0");
  EXPECT_EQ(m->identity.package_name, "morva-release");
  EXPECT_EQ(m->default_window_icon.width, 32u);
  EXPECT_EQ(m->default_window_icon.height, 32u);
  // 32 × 32 pixels × 4 bytes of RGBA gives 4096 bytes.
  EXPECT_EQ(m->default_window_icon.rgba.size(), 4096u);
  EXPECT_TRUE(check_icon(m->default_window_icon).has_value());
  EXPECT_FALSE(m->app_icon.has_value());
  // The manifest keeps a pointer to the bundle it was given rather than a copy, so the bundle must
  // outlive it.
  EXPECT_EQ(m->assets, &empty);
  ASSERT_NE(m->permissions, nullptr);
}

TEST(SemVer, ParsesAndWritesBack) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Refused, in order: a missing patch number, a leading zero in a core number, an empty
  // pre-release, a numeric pre-release with a leading zero, an empty build identifier, non-numeric
  // parts and a fourth core number.
  const Case cases[] = {{"0.1.0", true},       {"1.2.3-alpha.1+build.5", true},
                        {"1.2", false},        {"01.2.3", false},
                        {"1.2.3-", false},     {"1.2.3-01", false},
                        {"1.2.3+a..b", false}, {"a.b.c", false},
                        {"1.2.3.4", false}};
  for (const auto& c : cases) {
    auto v = parse_semver(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (v) {
      // Every accepted version must print back exactly as written.
      EXPECT_EQ(to_string(*v), c.text);
    }
  }
}

TEST(WindowIconCheck, RefusesSizesThatDisagreeWithTheBytes) {
  const std::vector<std::uint8_t> bytes(16);
  // 2 × 2 × 4 = 16 bytes matches. 4 × 2 needs 32, a zero width is refused outright, and 15 bytes
  // falls one short of 16.
  EXPECT_TRUE(check_icon({bytes, 2, 2}).has_value());
  EXPECT_FALSE(check_icon({bytes, 4, 2}).has_value());
  EXPECT_FALSE(check_icon({bytes, 0, 4}).has_value());
  EXPECT_FALSE(check_icon({std::span(bytes).first(15), 2, 2}).has_value());
}

}  // namespace
}  // namespace morva

namespace morva {
namespace {

TEST(PackageKind, TheMarkerNamesThePackageKind) {
  const std::string_view marker = package_kind_marker();
  ASSERT_EQ(marker.size(), kPackageKindMarkerSize);
  // An unfilled marker ends in UNK and counts as a plain app.
  EXPECT_TRUE(marker.ends_with("UNK")) << marker;
  EXPECT_EQ(bundle_type(marker), "app");
  const std::string stem(marker.substr(0, kPackageKindMarkerSize - 3));
  const std::pair<std::string, std::string_view> kinds[] = {
      {stem + "DEB", "deb"}, {stem + "RPM", "rpm"},  {stem + "APP", "appimage"},
      {stem + "MSI", "msi"}, {stem + "NSS", "nsis"}, {stem + "deb", "app"},
      {stem + "XYZ", "app"}, {"DEB", "app"},         {stem + "DEB!", "app"},
  };
  // Only the full stem followed by one of the five uppercase codes selects a package kind. A
  // lowercase or unknown code, a code without the stem, or an extra character all give app.
  for (const auto& [text, kind] : kinds) EXPECT_EQ(bundle_type(text), kind) << text;
}

}  // namespace
}  // namespace morva
