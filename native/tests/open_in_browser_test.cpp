// "Open Link in Browser" as the app wires it: the link goes to the opener's open_url, with its
// scope check, from the app's own pages and the chat page alike.

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/builder.hpp"
#include "base/log.hpp"
#include "desktop/opener_service.hpp"
#include "fake_platform.hpp"
#include "services_fixture.hpp"

namespace morva {
namespace {

using testing::FakeLauncher;

class OpenInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    auto manifest = build_manifest(testing::no_files(), {}, "https://chat.example/chat.html");
    ASSERT_TRUE(manifest.has_value());
    WindowSettings main;
    main.label = "main";
    manifest->settings.windows = {main};
    auto builder = AppBuilder::create(testing::fixed_random);
    // The opener runs its commands at once here, instead of on a worker.
    builder->register_service(std::make_unique<desktop::OpenerService>(
        launcher_, true, [](std::function<void()> task) { task(); }));
    auto app = App::build(std::move(*builder), std::move(*manifest), platform_);
    ASSERT_TRUE(app.has_value());
    app_ = std::move(*app);
    ASSERT_TRUE(app_->create_windows().has_value());
    page_ = platform_.pages.at(0);
    log::set_sink([this](log::Level, std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override { log::set_sink(nullptr); }

  std::vector<std::string> opened() const {
    std::vector<std::string> out;
    for (const auto& o : launcher_->opened) out.push_back(o.target);
    return out;
  }

  std::shared_ptr<FakeLauncher> launcher_ = std::make_shared<FakeLauncher>();
  testing::FakePlatform platform_;
  std::unique_ptr<App> app_;
  std::shared_ptr<testing::FakePage> page_;
  std::vector<std::string> lines_;
};

TEST_F(OpenInBrowser, OffersAndOpensWebMailAndTelephoneLinksFromEitherKindOfPage) {
  const auto& hooks = page_->hooks;
  EXPECT_TRUE(hooks.offers_open_in_browser("https://example.com/a"));
  EXPECT_FALSE(hooks.offers_open_in_browser("javascript:alert(1)"));
  for (const char* page : {"morva://localhost/index.html", "https://chat.example/chat.html"}) {
    SCOPED_TRACE(page);
    const platform::Sender sender{.committed_url = page, .generation = 1};
    launcher_->opened.clear();
    hooks.on_open_in_browser("https://example.com/a?b=c%20d", sender);
    hooks.on_open_in_browser("mailto:ada@example.com", sender);
    hooks.on_open_in_browser("tel:+442079460000", sender);
    // Not offered, and not opened if asked all the same.
    hooks.on_open_in_browser("file:///etc/passwd", sender);
    hooks.on_open_in_browser("javascript:alert(1)", sender);
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://example.com/a?b=c%20d",
                                                  "mailto:ada@example.com", "tel:+442079460000"}));
    for (const auto& o : launcher_->opened) EXPECT_EQ(o.with_app, std::nullopt);
  }
  EXPECT_TRUE(lines_.empty());
}

TEST_F(OpenInBrowser, WhatTheScopeRefusesIsNotOpenedAndTheLogKeepsTheLinkOut) {
  // The opener's scope names schemes in lower case, exactly as a click's script sends them.
  const platform::Sender sender{.committed_url = "https://chat.example/chat.html", .generation = 1};
  page_->hooks.on_open_in_browser("HTTPS://example.com/secret-token", sender);
  launcher_->failure = "xdg-open is missing";
  page_->hooks.on_open_in_browser("https://example.com/other-token", sender);
  EXPECT_EQ(opened(), (std::vector<std::string>{"https://example.com/other-token"}));
  ASSERT_EQ(lines_.size(), 2u);
  for (const auto& line : lines_) EXPECT_EQ(line.find("token"), std::string::npos) << line;
}

TEST_F(OpenInBrowser, WindowsGetTheAppsNotificationRegistry) {
  ASSERT_NE(platform_.specs.at(0).notifications, nullptr);
  const auto show = platform_.specs.at(0).notifications->show(
      {.id = 1, .title = "Ada", .body = "Hi", .tag = "", .origin = "https://chat.example"});
  // Named as the app is built: its display name and identifier.
  EXPECT_EQ(show.content.app_icon, app_->manifest().settings.app_identifier);
  EXPECT_EQ(show.content.app_name, app_->manifest().identity.display_name);
}

}  // namespace
}  // namespace morva
