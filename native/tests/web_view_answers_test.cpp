/*
 * Checks the answers a web view gives to the engine: pure functions that decide navigations,
 * responses, new windows, permissions and their prompt text, file choosers and script dialogs,
 * plus the conversion of drag messages into records, event names and payloads. The `WebViewHooks`
 * fixture builds a real `App` over a `FakePlatform` with the chat address, creates the "main"
 * window and takes the hooks of the first fake page. Its tests then show those hooks using the
 * same decisions: the chat and app origins are trusted, navigation is referred to the services,
 * drags are delivered on a later turn, and a crashed content process leads to a reload.
 */
#include "webview/web_view_answers.hpp"

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/builder.hpp"
#include "base/log.hpp"
#include "commands/greet.hpp"
#include "fake_platform.hpp"
#include "services_fixture.hpp"
#include "webview/drag_events.hpp"

namespace morva::webview {
namespace {

using platform::DragMessage;
using platform::NavigationAnswer;
using platform::PermissionAnswer;
using platform::PermissionKind;
using platform::ScriptDialogKind;

// Each case gives a target, whether it is a download, what the services' filter returns, and the
// answer expected.
TEST(WebViewAnswers, Navigation) {
  struct Case {
    const char* target;
    bool download;
    bool filters_allow;
    NavigationAnswer answer;
  };
  const Case cases[] = {
      {"https://chat.example/chat.html", false, true, NavigationAnswer::kAllow},
      {"morva://localhost/index.html", false, true, NavigationAnswer::kAllow},
      // A download is never made, whatever the address.
      {"https://chat.example/file.zip", true, true, NavigationAnswer::kCancel},
      {"not a url at all", true, true, NavigationAnswer::kCancel},
      // A target that does not parse is allowed without asking the services.
      {"http://exa mple.com/", false, false, NavigationAnswer::kAllow},
      {"", false, false, NavigationAnswer::kAllow},
      // A service that refuses cancels.
      {"https://chat.example/chat.html", false, false, NavigationAnswer::kCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    int asked = 0;
    // The filter must receive the target as given. For a download or an address that does not
    // parse, the services' answer never counts.
    const auto answer = decide_navigation({c.target, c.download, true}, [&](std::string_view url) {
      ++asked;
      EXPECT_EQ(url, c.target);
      return c.filters_allow;
    });
    EXPECT_EQ(answer, c.answer);
  }
  // Responses the engine cannot show come to nothing: never a download, never shown as text.
  EXPECT_EQ(decide_response({"https://chat.example/x.bin", false}), NavigationAnswer::kCancel);
  // With the same address, a true second field allows the response and a false one cancels it.
  // `allows_new_window` refuses both a real address and an empty one.
  EXPECT_EQ(decide_response({"https://chat.example/", true}), NavigationAnswer::kAllow);
  EXPECT_FALSE(allows_new_window("https://chat.example/"));
  EXPECT_FALSE(allows_new_window(""));
}

// Trust means an exact match with a listed origin string. The case list shows how each kind is
// treated: microphone and camera are granted only to a trusted origin and asked for otherwise,
// display capture is always asked, notifications follow the microphone rule, and `kOther` is
// denied.
TEST(WebViewAnswers, PermissionsByOriginAndKind) {
  const std::vector<std::string> trusted = {"morva://localhost", "https://chat.example"};
  struct Case {
    PermissionKind kind;
    const char* origin;
    PermissionAnswer answer;
  };
  const Case cases[] = {
      {PermissionKind::kMicrophone, "https://chat.example", PermissionAnswer::kGrant},
      {PermissionKind::kCameraAndMicrophone, "morva://localhost", PermissionAnswer::kGrant},
      // The screen shows whatever the user has open: every origin asks, trusted ones too.
      {PermissionKind::kDisplayCapture, "https://chat.example", PermissionAnswer::kAskUser},
      {PermissionKind::kDisplayCapture, "morva://localhost", PermissionAnswer::kAskUser},
      {PermissionKind::kDisplayCapture, "https://other.example", PermissionAnswer::kAskUser},
      {PermissionKind::kDisplayCapture, "null", PermissionAnswer::kAskUser},
      // Same host, another scheme or port, or a look-alike: another origin, so the user is asked.
      {PermissionKind::kMicrophone, "http://chat.example", PermissionAnswer::kAskUser},
      {PermissionKind::kCamera, "https://chat.example:8443", PermissionAnswer::kAskUser},
      {PermissionKind::kCamera, "https://chat.example.evil.test", PermissionAnswer::kAskUser},
      {PermissionKind::kMicrophone, "null", PermissionAnswer::kAskUser},
      // Nothing else is handed out.
      {PermissionKind::kNotifications, "https://chat.example", PermissionAnswer::kGrant},
      {PermissionKind::kNotifications, "https://other.example", PermissionAnswer::kAskUser},
      {PermissionKind::kOther, "https://chat.example", PermissionAnswer::kDeny},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(decide_permission({c.kind, c.origin}, trusted), c.answer);
  }
  // Prompt text is built from the origin and the kind. Even for a trusted origin, a screen prompt
  // has its own body, which warns that the site will see what is shared.
  const auto prompt = permission_prompt({PermissionKind::kMicrophone, "https://other.example"});
  EXPECT_EQ(prompt.title, "Allow https://other.example to use your microphone?");
  EXPECT_EQ(prompt.allow_label, "Allow");
  EXPECT_EQ(prompt.deny_label, "Deny");
  EXPECT_EQ(prompt.body,
            "https://other.example is not part of Morva. Allow it only if you trust this site.");
  const auto screen = permission_prompt({PermissionKind::kDisplayCapture, "https://chat.example"});
  EXPECT_EQ(screen.title, "Allow https://chat.example to use what is on your screen?");
  EXPECT_EQ(screen.body,
            "https://chat.example will see what you share of your screen. Allow it "
            "only if you trust this site.");
}

TEST(WebViewAnswers, FileFieldsAndScriptDialogs) {
  // All four combinations of multiple and folders are passed through unchanged, and each one gets
  // a non-empty title.
  for (const bool multiple : {false, true}) {
    for (const bool folders : {false, true}) {
      const auto spec = file_chooser_for({multiple, folders});
      EXPECT_EQ(spec.multiple, multiple);
      EXPECT_EQ(spec.folders, folders);
      EXPECT_FALSE(spec.title.empty());
    }
  }
  struct Case {
    ScriptDialogKind kind;
    bool confirmed;
  };
  // Script dialogs are never shown. Only before-unload counts as confirmed, so leaving a page is
  // not blocked, and a prompt answers with no text.
  for (const auto& c :
       {Case{ScriptDialogKind::kAlert, false}, Case{ScriptDialogKind::kConfirm, false},
        Case{ScriptDialogKind::kPrompt, false}, Case{ScriptDialogKind::kBeforeUnload, true}}) {
    const auto answer = answer_script_dialog(c.kind);
    EXPECT_FALSE(answer.show);
    EXPECT_EQ(answer.confirmed, c.confirmed);
    EXPECT_FALSE(answer.text.has_value()) << "a prompt answers null";
  }
}

// Only `file` URIs are turned into paths, with the scheme matched in any case and a host that is
// empty or "localhost". They are percent-decoded, so 5 URIs here give 3 paths and the https and
// "otherhost" entries are dropped.
TEST(DragEvents, MessagesBecomeRecordsAndEvents) {
  using Kind = DragMessage::Kind;
  const std::vector<std::string> uris = {"file:///tmp/a%20b.txt", "https://example.com/x",
                                         "file://localhost/home/u/%C3%A9.png",
                                         "file://otherhost/share/c", "FILE:///d"};
  struct Case {
    DragMessage message;
    DragRecord record;
    std::string name;
    nlohmann::json payload;
  };
  const std::vector<std::string> paths = {"/tmp/a b.txt", "/home/u/\xC3\xA9.png", "/d"};
  // Positions are cut toward zero: 10.7, 20.2 gives 10, 20 and 819.9 gives 819. Over keeps no
  // paths, so its payload has no "paths" key. Drop keeps an empty array. Leave drops both, which
  // gives an empty object.
  const Case cases[] = {
      {{Kind::kEnter, uris, 10.7, 20.2},
       {Kind::kEnter, paths, std::pair<std::int64_t, std::int64_t>{10, 20}},
       "morva://drag-enter",
       {{"paths", paths}, {"position", {{"x", 10}, {"y", 20}}}}},
      {{Kind::kOver, uris, 0.0, 819.9},
       {Kind::kOver, {}, std::pair<std::int64_t, std::int64_t>{0, 819}},
       "morva://drag-over",
       {{"position", {{"x", 0}, {"y", 819}}}}},
      {{Kind::kDrop, {}, 3, 4},
       {Kind::kDrop, {}, std::pair<std::int64_t, std::int64_t>{3, 4}},
       "morva://drag-drop",
       {{"paths", nlohmann::json::array()}, {"position", {{"x", 3}, {"y", 4}}}}},
      {{Kind::kLeave, uris, 5, 5},
       {Kind::kLeave, {}, std::nullopt},
       "morva://drag-leave",
       nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = drag_record(c.message);
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(drag_event_name(record), c.name);
    EXPECT_EQ(drag_event_payload(record), c.payload);
  }
  // A URI without the "//" form yields no path, and the query and fragment are cut from the path.
  EXPECT_EQ(path_from_file_uri("file:relative"), std::nullopt);
  EXPECT_EQ(path_from_file_uri("file:///a?q#f"), "/a");
}

// The wiring: every web view the app asks for carries these answers.
class WebViewHooks : public ::testing::Test {
 protected:
  // The address passed to `build_manifest` is what puts the chat origin among the trusted ones in
  // the first hook test. `hooks_` points into the first page the fake platform made and stays
  // valid while `platform_` holds that page.
  void SetUp() override {
    auto manifest = build_manifest(testing::no_files(), {}, "https://chat.example/chat.html");
    ASSERT_TRUE(manifest.has_value());
    WindowSettings main;
    main.label = "main";
    manifest->settings.windows = {main};
    auto builder = AppBuilder::create(testing::fixed_random);
    builder->register_service(std::make_unique<Listener>(&events_, &refuse_));
    auto app = App::build(std::move(*builder), std::move(*manifest), platform_);
    ASSERT_TRUE(app.has_value());
    app_ = std::move(*app);
    ASSERT_TRUE(app_->create_windows().has_value());
    hooks_ = &platform_.pages.at(0)->hooks;
  }

  // Records drag events and answers navigation from `*refuse_`, so a test can change the services'
  // answer after the app is built.
  class Listener final : public Service {
   public:
    Listener(std::vector<event::WindowDragDrop>* events, bool* refuse)
        : events_(events), refuse_(refuse) {}
    std::string_view name() const override { return "listener"; }
    std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }
    Handled handle(PageCall&) override { return Handled::kNo; }
    void on_event(const AppEvent& e) override {
      if (auto* drag = std::get_if<event::WindowDragDrop>(&e)) events_->push_back(*drag);
    }
    bool allows_navigation(std::string_view) override { return !*refuse_; }

   private:
    std::vector<event::WindowDragDrop>* events_;
    bool* refuse_;
  };

  testing::FakePlatform platform_;
  std::unique_ptr<App> app_;
  platform::PageHooks* hooks_ = nullptr;
  std::vector<event::WindowDragDrop> events_;
  bool refuse_ = false;
};

// Through the hooks, the microphone is granted to the chat origin and the app's own origin and
// asked of others. Setting `refuse_` turns an allowed navigation into a cancelled one, with
// nothing rebuilt.
TEST_F(WebViewHooks, TrustTheChatAndOwnOriginsAndAskTheServicesAboutNavigation) {
  EXPECT_EQ(hooks_->on_permission({PermissionKind::kMicrophone, "https://chat.example"}),
            PermissionAnswer::kGrant);
  EXPECT_EQ(hooks_->on_permission({PermissionKind::kMicrophone, "morva://localhost"}),
            PermissionAnswer::kGrant);
  EXPECT_EQ(hooks_->on_permission({PermissionKind::kMicrophone, "https://elsewhere.example"}),
            PermissionAnswer::kAskUser);
  EXPECT_EQ(hooks_->on_navigation({"https://elsewhere.example/", false, true}),
            NavigationAnswer::kAllow);
  refuse_ = true;
  EXPECT_EQ(hooks_->on_navigation({"https://elsewhere.example/", false, true}),
            NavigationAnswer::kCancel);
  EXPECT_FALSE(hooks_->on_new_window("https://elsewhere.example/"));
  // Pages read, and spelling is checked in, the user's languages (the fake desktop's are
  // British English, then English).
  EXPECT_EQ(platform_.specs.at(0).languages, (std::vector<std::string>{"en-GB", "en"}));
  // Spelling languages use an underscore where page languages use a hyphen: "en-GB" becomes
  // "en_GB".
  EXPECT_EQ(platform_.specs.at(0).spelling_languages, (std::vector<std::string>{"en_GB", "en"}));
}

// The hook answers the engine at once, taking the drop as a copy, but the event is queued. It
// reaches the listener only when `drain` runs the pending work, with the window label, event name
// and decoded path.
TEST_F(WebViewHooks, ADragIsAnsweredAtOnceAndReachesServicesOnTheNextTurn) {
  const auto answer = hooks_->on_drag({DragMessage::Kind::kDrop, {"file:///tmp/x"}, 1.5, 2.5});
  EXPECT_TRUE(answer.taken);
  EXPECT_TRUE(answer.copy);
  EXPECT_TRUE(events_.empty());
  platform_.drain();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].label, "main");
  EXPECT_EQ(events_[0].name, "morva://drag-drop");
  EXPECT_EQ(events_[0].payload["paths"], nlohmann::json::array({"/tmp/x"}));
}

// The sink turns each log line into a level tag plus text. A process end reloads "main" and logs
// at debug level. An unknown window label logs "failed to get window" and an unknown webview label
// logs "failed to find webview", and neither reloads. The sink is reset before the checks so that
// no later logging reaches `lines`.
TEST_F(WebViewHooks, AnEndedContentProcessReloadsThePageOrSaysWhyNot) {
  std::vector<std::string> lines;
  log::set_sink([&](log::Level level, std::string_view line) {
    lines.push_back((level == log::Level::kDebug ? "debug: " : "error: ") + std::string(line));
  });
  hooks_->on_process_ended();
  EXPECT_EQ(platform_.pages.at(0)->reloads, 1);
  app_->reload_after_process_end("gone", "main");
  app_->reload_after_process_end("main", "gone");
  log::set_sink(nullptr);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"debug: webview reloaded", "error: failed to get window",
                                      "error: failed to find webview"}));
  EXPECT_EQ(platform_.pages.at(0)->reloads, 1);
}

}  // namespace
}  // namespace morva::webview
