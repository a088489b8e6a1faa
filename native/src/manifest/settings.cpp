/*
 * Fills Morva's settings with constants: one window at 1200 by 820 under the default label "main",
 * assets from "../src", packaging on with five icon files, and the public API injected.
 */
#include "manifest/settings.hpp"

namespace morva {

AppSettings make_app_settings() {
  AppSettings s;
  s.display_name = "Morva";
  s.version = "0.1.0";
  s.app_identifier = "app.morva.desktop";

  WindowSettings main;
  main.title = "Morva";
  main.width = 1200;
  main.height = 820;
  s.windows.push_back(std::move(main));

  s.build.frontend_dist = "../src";
  s.packaging.active = true;
  s.packaging.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/icon.ico"};

  s.inject_public_api = true;
  return s;
}

}  // namespace morva
