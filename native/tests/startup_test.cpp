/*
 * Exercises how the app starts up and shuts down: the service registry's ordering, replacement and
 * re-entry guard, a build that fails on a service's initialisation, window creation at start, the
 * exit code and text when start-up fails, clean-up when windows close or the loop quits, and
 * building the manifest on its own thread. `RecordingService` writes a line into a log owned by
 * the test each time its initialisation or exit hooks run, so tests can count them. `build_app`
 * builds an `App` over a `FakePlatform` with `fixed_random` and the program's commands; with a log
 * it also registers a recorder as "opener".
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/app.hpp"
#include "app/builder.hpp"
#include "app/manifest_thread.hpp"
#include "commands/greet.hpp"
#include "fake_platform.hpp"

namespace morva {
namespace {

using testing::FakePlatform;
using testing::fixed_random;

// Declines every call; it exists only to record which lifecycle hooks reached it, and how many
// times, as lines of the form "init <name>", "exit <name>" or "exit-requested <name>".
class RecordingService final : public Service {
 public:
  // `log` is not owned and must outlive the service. With `fail_init` true, initialisation returns
  // an error, which lets the build-failure path be tested.
  RecordingService(std::string name, std::vector<std::string>* log, bool fail_init = false)
      : name_(std::move(name)), log_(log), fail_init_(fail_init) {}
  std::string_view name() const override { return name_; }
  // The settings are ignored. The "init" line is logged before the failure check, so a service
  // that fails still leaves its line.
  std::expected<void, std::string> initialize(const nlohmann::json&) override {
    log_->push_back("init " + name_);
    if (fail_init_) return std::unexpected(std::string("no settings for me"));
    return {};
  }
  Handled handle(PageCall&) override { return Handled::kNo; }
  // Only `Exit` and `ExitRequested` are recorded; every other event passes without a trace.
  void on_event(const AppEvent& e) override {
    if (std::holds_alternative<event::Exit>(e)) log_->push_back("exit " + name_);
    if (std::holds_alternative<event::ExitRequested>(e)) log_->push_back("exit-requested " + name_);
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  bool fail_init_;
};

const AssetBundle kNoFiles;

// Keeps the default manifest built from no files but replaces its window list wholly, so each test
// names exactly the windows it expects.
AppManifest manifest_with_windows(std::vector<WindowSettings> windows) {
  auto m = build_manifest(kNoFiles);
  m->settings.windows = std::move(windows);
  return std::move(*m);
}

// `create` false gives a window that is listed in the settings but not opened at start.
WindowSettings window(std::string label, bool create = true) {
  WindowSettings w;
  w.label = std::move(label);
  w.create = create;
  return w;
}

// The recorder is registered under "opener", so it takes that name's place in the fixed order
// checked below.
std::unique_ptr<App> build_app(FakePlatform& platform, AppManifest manifest,
                               std::vector<std::string>* log = nullptr) {
  auto builder = AppBuilder::create(fixed_random);
  if (log != nullptr) builder->register_service(std::make_unique<RecordingService>("opener", log));
  builder->set_command_handler(program_commands);
  auto app = App::build(std::move(*builder), std::move(manifest), platform);
  EXPECT_TRUE(app.has_value());
  return std::move(*app);
}

// Adding a name that is already present replaces the service and moves the name to the end: adding
// a, b, then a again leaves the order b, a.
TEST(Startup, RegisteringANameAgainReplacesTheEarlierService) {
  std::vector<std::string> log;
  ServiceRegistry registry;
  registry.add(std::make_unique<DecliningService>("a"));
  registry.add(std::make_unique<DecliningService>("b"));
  registry.add(std::make_unique<RecordingService>("a", &log));
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"b", "a"}));
  // The later one answers under the name.
  registry.with_service("a", [](Service& s) {
    // A successful cast shows that the recorder, not the first declining "a", is the one reached.
    EXPECT_NE(dynamic_cast<RecordingService*>(&s), nullptr);
    return Handled::kNo;
  });
}

// While a service runs, inside `with_service` or `for_each`, `add` returns an error naming the
// service and leaves the registry as it was. Once the call returns, the guard lifts.
TEST(Startup, AServiceCannotBeRegisteredFromInsideAServiceCall) {
  ServiceRegistry registry;
  ASSERT_TRUE(registry.add(std::make_unique<DecliningService>("a")).has_value());
  std::vector<std::string> refusals;
  auto try_add = [&](const char* name) {
    auto ok = registry.add(std::make_unique<DecliningService>(name));
    if (!ok) refusals.push_back(ok.error());
  };
  // From a command handler, and while the services are given an event.
  registry.with_service("a", [&](Service&) {
    try_add("a");  // would destroy the service that is running
    return Handled::kYes;
  });
  // With only "a" registered the callback runs once, so exactly one refusal for "b" is added.
  registry.for_each([&](Service&) { try_add("b"); });
  EXPECT_EQ(refusals, (std::vector<std::string>{
                          "service `a` cannot be registered from inside a service call",
                          "service `b` cannot be registered from inside a service call"}));
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"a"}));
  // Afterwards, and from another thread while nothing runs, registering works again.
  std::thread([&] {
    EXPECT_TRUE(registry.add(std::make_unique<DecliningService>("b")).has_value());
  }).join();
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"a", "b"}));
}

// The builder's service comes first, then the built-in services in a fixed order, ending with the
// channel name. Only the recorder logs its initialisation.
TEST(Startup, ServicesAreRegisteredInTheirFixedOrder) {
  FakePlatform platform;
  std::vector<std::string> log;
  auto app = build_app(platform, manifest_with_windows({window("main")}), &log);
  EXPECT_EQ(app->services().names(),
            (std::vector<std::string>{"opener", "path", "event", "window", "webview", "app",
                                      "resources", "image", "menu", "__MORVA_CHANNEL__"}));
  EXPECT_EQ(log, (std::vector<std::string>{"init opener"}));  // the builder's, read at step 9
}

// A service's initialisation error becomes the build's error, in the form "service `<name>` failed
// to initialise: <its text>".
TEST(Startup, AServiceThatFailsToInitialiseFailsTheBuild) {
  FakePlatform platform;
  std::vector<std::string> log;
  auto builder = AppBuilder::create(fixed_random);
  builder->register_service(std::make_unique<RecordingService>("opener", &log, true));
  auto app = App::build(std::move(*builder), manifest_with_windows({}), platform);
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error(), "service `opener` failed to initialise: no settings for me");
}

// Windows are created in list order and those with `create` false are left out. Here `specs[2]`
// belongs to "main", the third window created, and the test checks its start address and icon
// size.
TEST(Startup, WindowsAreCreatedInListOrderSkippingThoseNotMarked) {
  FakePlatform platform;
  auto app = build_app(platform, manifest_with_windows({window("one"), window("skipped", false),
                                                        window("two"), window("main")}));
  ASSERT_TRUE(app->create_windows().has_value());
  EXPECT_EQ(platform.created, (std::vector<std::string>{"one", "two", "main"}));
  EXPECT_EQ(platform.specs[2].start_url, "morva://localhost");
  EXPECT_EQ(platform.specs[2].icon.rgba.size(), 4096u);
  EXPECT_NE(app->find_page("two"), nullptr);
  EXPECT_EQ(app->find_page("skipped"), nullptr);
}

// `create_windows` stops at the first failure: the first "main" is created, the second is refused,
// and its label is given in the error.
TEST(Startup, ADuplicateLabelStopsAfterTheFirstWindow) {
  FakePlatform platform;
  auto app = build_app(platform, manifest_with_windows({window("main"), window("main")}));
  auto result = app->create_windows();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "a window with label `main` already exists");
  EXPECT_EQ(platform.created, (std::vector<std::string>{"main"}));
}

// The "threadsafe" death-test style runs the statement in a freshly started child process. The
// child's stderr must match the whole line exactly, and the process must exit with code 101.
TEST(StartupDeathTest, ADuplicateLabelEndsStartUpWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FakePlatform platform;
        auto app = build_app(platform, manifest_with_windows({window("main"), window("main")}));
        platform.run(*app);
      },
      ::testing::ExitedWithCode(101),
      "^Failed to setup app: a window with label `main` already exists\n$");
}

TEST(StartupDeathTest, AWindowSystemFailureEndsStartUpWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // `fail_window_creation` makes the fake platform refuse to create a window. Its reason reaches
  // the same start-up failure text through `on_ready`.
  EXPECT_EXIT(
      {
        FakePlatform platform;
        platform.fail_window_creation = true;
        auto app = build_app(platform, manifest_with_windows({window("main")}));
        app->on_ready();
      },
      ::testing::ExitedWithCode(101), "^Failed to setup app: the window system said no\n$");
}

// With no window to create, `on_ready` opens nothing and sets no exit status, so the loop would
// keep running.
TEST(Startup, WithNoWindowTheAppRunsUntilQuit) {
  FakePlatform platform;
  auto app = build_app(platform, manifest_with_windows({window("main", false)}));
  app->on_ready();
  EXPECT_TRUE(platform.created.empty());
  EXPECT_FALSE(platform.exit_status.has_value());  // nothing asks to exit
}

// Destroying one of two windows removes its page and leaves the app running. Destroying the last
// one sets exit status 0. Exit and exit-requested each reach the services once, and the app-wide
// table is emptied.
TEST(Lifecycle, ClosingTheLastWindowExitsWithZeroAndCleansUpOnce) {
  FakePlatform platform;
  std::vector<std::string> log;
  auto app = build_app(platform, manifest_with_windows({window("main"), window("second")}), &log);
  app->on_ready();
  app->resources().add(std::make_shared<Resource>());
  app->window_resources("main")->add(std::make_shared<Resource>());
  auto page_table = app->page_resources("second");
  page_table->add(std::make_shared<Resource>());

  EXPECT_FALSE(app->on_close_requested("main"));  // nothing keeps it open
  app->on_window_destroyed("main");
  EXPECT_FALSE(platform.exit_status.has_value());  // one window is left
  EXPECT_EQ(app->find_page("main"), nullptr);

  app->on_window_destroyed("second");
  EXPECT_EQ(platform.exit_status, 0);
  app->on_exit();
  app->on_exit();  // the loop may report its end twice; clean-up runs once
  EXPECT_TRUE(app->cleaned_up());
  EXPECT_EQ(app->resources().size(), 0u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "exit opener"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "exit-requested opener"), 1);
}

// `on_exit` with a window still open empties the app, window and page tables all the same, and
// sends no exit-request event.
TEST(Lifecycle, QuitCleansUpEveryResourceTableWithoutAnExitRequest) {
  FakePlatform platform;
  std::vector<std::string> log;
  auto app = build_app(platform, manifest_with_windows({window("main")}), &log);
  app->on_ready();
  app->resources().add(std::make_shared<Resource>());
  app->window_resources("main")->add(std::make_shared<Resource>());
  app->page_resources("main")->add(std::make_shared<Resource>());
  app->on_exit();  // Quit: the loop ends with the window still open
  EXPECT_EQ(app->resources().size(), 0u);
  EXPECT_EQ(app->window_resources("main")->size(), 0u);
  EXPECT_EQ(app->page_resources("main")->size(), 0u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "exit-requested opener"), 0);
}

// The callable runs on the manifest thread. It measures that thread's own stack through glibc's
// `pthread_getattr_np`, and the result it returns comes back to the caller unchanged.
TEST(ManifestThread, RunsTheBuildOnABigStackAndHandsTheResultBack) {
  std::size_t stack = 0;
  auto m = build_on_manifest_thread([&]() -> std::expected<AppManifest, std::string> {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return build_manifest(kNoFiles);
  });
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->settings.windows[0].title, "Morva");
  EXPECT_GE(stack, kManifestThreadStack);
}

// A failed build is turned into `kBuildFailed` with fixed text; the build's own message goes only
// to stderr, which is captured to check it.
TEST(ManifestThread, AFailedBuildIsReportedWithTheStartUpText) {
  ::testing::internal::CaptureStderr();
  auto m = build_on_manifest_thread([]() -> std::expected<AppManifest, std::string> {
    return std::unexpected(std::string("bad version"));
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().kind, ManifestFailure::kBuildFailed);
  EXPECT_EQ(m.error().message, "the generated Morva `Context` panicked during creation");
  EXPECT_NE(err.find("bad version"), std::string::npos);  // the thread reported its own error
}

// When the thread cannot be created, the result is `kThreadNotCreated` with a fixed prefix; the
// system's reason follows it, and the full message is printed if the check fails.
TEST(ManifestThread, AThreadThatCannotBeCreatedIsReported) {
  auto m = build_on_manifest_thread([] { return build_manifest(kNoFiles); },
                                    std::size_t{1} << 62);  // no machine has that much stack
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().kind, ManifestFailure::kThreadNotCreated);
  EXPECT_TRUE(m.error().message.starts_with("unable to create thread with 8MiB stack: "))
      << m.error().message;
}

}  // namespace
}  // namespace morva
