#include <gtest/gtest.h>

#include <array>

#include "app/app.hpp"
#include "app/builder.hpp"
#include "commands/greet.hpp"
#include "fake_platform.hpp"
#include "services_fixture.hpp"

namespace morva {
namespace {

using nlohmann::json;
using testing::FakePlatform;
using testing::fixed_random;

// The application with its one window "main", as the built-in services see it.
class BuiltinServices : public ::testing::Test {
 protected:
  void SetUp() override {
    auto manifest = build_manifest(testing::no_files());
    ASSERT_TRUE(manifest);
    WindowSettings main;
    main.label = "main";
    manifest->settings.windows = {main};
    auto builder = AppBuilder::create(fixed_random);
    builder->set_command_handler(program_commands);
    auto app = App::build(std::move(*builder), std::move(*manifest), platform_);
    ASSERT_TRUE(app);
    app_ = std::move(*app);
    app_->on_ready();
    ASSERT_EQ(platform_.pages.size(), 1u);
  }

  testing::ServiceCall call(const std::string& service, const std::string& command, json args) {
    testing::ServiceCall c(command, std::move(args));
    app_->services().with_service(service, [&](Service& s) { return s.handle(c.call); });
    return c;
  }
  testing::FakePage& page() { return *platform_.pages.front(); }

  FakePlatform platform_;
  std::unique_ptr<App> app_;
};

TEST_F(BuiltinServices, APageThatListensHoldsItsWindowOpenUntilItApproves) {
  auto listening = call("event", "listen",
                        {{"event", "morva://close-requested"},
                         {"target", {{"kind", "Window"}, {"label", "main"}}},
                         {"handler", 4}});
  ASSERT_TRUE(listening.ok()) << listening.error();
  page().evaluated.clear();

  EXPECT_TRUE(app_->on_close_requested("main"));
  ASSERT_EQ(page().evaluated.size(), 1u);
  EXPECT_NE(page().evaluated[0].find("runCallback(4, "), std::string::npos);

  auto approved = call(
      "event", "emit_to",
      {{"target", {{"kind", "Window"}, {"label", "main"}}}, {"event", "morva://close-approved"}});
  EXPECT_TRUE(approved.ok()) << approved.error();
  // The window goes in the next turn of the loop, after the call has been answered.
  EXPECT_EQ(page().windows_closed, 0);
  platform_.drain();
  EXPECT_EQ(page().windows_closed, 1);
}

TEST_F(BuiltinServices, ANewDocumentTakesItsPredecessorsListenersAndChannelsAway) {
  ASSERT_TRUE(call("event", "listen", {{"event", "morva://close-requested"}, {"handler", 4}}).ok());
  ASSERT_TRUE(
      call("app", "register_listener", {{"event", "x"}, {"handler", "__CHANNEL__:3"}}).ok());
  page().hooks.on_load_committed("morva://localhost/next.html");
  EXPECT_FALSE(app_->on_close_requested("main"));
  EXPECT_EQ(call("app", "remove_listener", {{"event", "x"}, {"channelId", 3}}).error(),
            "no listener for event `x` with channel id 3");
}

TEST_F(BuiltinServices, ImagesLiveInTheirPagesTableUntilExit) {
  auto made = call("image", "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  ASSERT_TRUE(made.ok()) << made.error();
  auto table = app_->page_resources("main");
  EXPECT_EQ(table->size(), 1u);
  EXPECT_TRUE(call("image", "size", {{"rid", made.value()}}).ok());
  app_->on_exit();
  EXPECT_EQ(table->size(), 0u);
}

TEST_F(BuiltinServices, ANewDocumentLetsGoOfTheImagesTheOldOneMade) {
  auto made = call("image", "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  ASSERT_TRUE(made.ok()) << made.error();
  page().hooks.on_load_committed("morva://localhost/next.html");
  EXPECT_EQ(app_->page_resources("main")->size(), 0u);
  EXPECT_FALSE(call("image", "size", {{"rid", made.value()}}).ok());
}

TEST_F(BuiltinServices, ANumberNamesOneResourceInOneTableOnly) {
  // resources|close looks in the page's table, then the window's, then the app's: the same
  // number in two tables would let it close the wrong object.
  auto page_table = app_->page_resources("main");
  auto window_table = app_->window_resources("main");
  const auto in_page = page_table->add(std::make_shared<Resource>());
  const auto in_window = window_table->add(std::make_shared<Resource>());
  const auto in_app = app_->app_resources().add(std::make_shared<Resource>());
  EXPECT_NE(in_page, in_window);
  EXPECT_NE(in_window, in_app);
  EXPECT_NE(in_page, in_app);
  ASSERT_TRUE(call("resources", "close", {{"rid", in_window}}).ok());
  EXPECT_EQ(window_table->size(), 0u);
  EXPECT_EQ(page_table->size(), 1u);
  EXPECT_EQ(app_->app_resources().size(), 1u);
}

// Asks the shell what a service may ask it, as it goes.
class AsksTheShellAsItGoes final : public Service {
 public:
  AsksTheShellAsItGoes(services::Shell*& shell, std::vector<std::string>& seen)
      : shell_(shell), seen_(seen) {}
  ~AsksTheShellAsItGoes() override {
    if (shell_ == nullptr) return;
    const auto page = shell_->find_page("main");
    seen_.push_back(page ? "page " + page->label() : "no page");
    for (const auto& label : shell_->window_labels()) seen_.push_back("window " + label);
    seen_.push_back("app resources " + std::to_string(shell_->app_resources().size()));
  }
  std::string_view name() const override { return "asks-as-it-goes"; }
  std::expected<void, std::string> initialize(const json&) override { return {}; }
  Handled handle(PageCall&) override { return Handled::kNo; }

 private:
  services::Shell*& shell_;
  std::vector<std::string>& seen_;
};

// A service may call the shell as it goes, as the event service does to drop its close guard:
// every service goes before the application's state. Under the sanitizers a service that
// outlived that state is a report here (the guard below lives on the heap, so a guard destroyed
// before the event service drops it would be freed twice).
TEST(AppTeardown, EveryServiceGoesWhileTheStateItCallsIsThere) {
  FakePlatform platform;
  auto manifest = build_manifest(testing::no_files());
  ASSERT_TRUE(manifest);
  WindowSettings main;
  main.label = "main";
  manifest->settings.windows = {main};
  auto builder = AppBuilder::create(fixed_random);
  builder->set_command_handler(program_commands);
  services::Shell* shell = nullptr;
  std::vector<std::string> seen;
  builder->register_service(std::make_unique<AsksTheShellAsItGoes>(shell, seen));
  auto app = App::build(std::move(*builder), std::move(*manifest), platform);
  ASSERT_TRUE(app) << app.error();
  (*app)->on_ready();
  shell = app->get();
  (*app)->app_resources().add(std::make_shared<Resource>());
  bool asked = false;
  (*app)->set_close_guard([&asked, padding = std::array<char, 256>{}](const std::string&) {
    asked = true;
    return padding[0] != 0;
  });
  EXPECT_FALSE((*app)->on_close_requested("main"));
  EXPECT_TRUE(asked);

  app->reset();
  EXPECT_EQ(seen, (std::vector<std::string>{"page main", "window main", "app resources 1"}));
}

}  // namespace
}  // namespace morva
