/*
 * Exercises EventService through the commands a page sends (listen, unlisten, emit and emit_to)
 * and the shell events it is told of: page loads, window destruction, drag-drop and close
 * requests. The ServicesShell fixture has pages "main" and "other" and records every script the
 * service evaluates in each. Tests compare those records against script(), which builds the
 * guarded runCallback call a listener is handed. Targets are parsed by parse_event_target and
 * compared by target_matches, where Any matches every label.
 */
#include "services/event_service.hpp"

#include <gtest/gtest.h>

#include "services_fixture.hpp"

namespace morva {
namespace {

using nlohmann::json;
using services::EventService;
using services::EventTarget;
using testing::run;
using testing::ServicesShell;

// A valid name is non-empty and uses only ASCII letters, digits, -, /, : and _. A dot, space,
// quote, newline, parenthesis or non-ASCII letter fails.
TEST(EventNames, OnlyLettersDigitsAndFourMarksAreAllowed) {
  for (const char* ok : {"a", "chat:new-message", "morva://drag-drop", "A_1/b"}) {
    EXPECT_TRUE(services::is_valid_event_name(ok)) << ok;
  }
  for (const char* bad : {"", "with space", "a.b", "ü", "x'y", "a\nb", "(x)"}) {
    EXPECT_FALSE(services::is_valid_event_name(bad)) << bad;
  }
}

TEST(EventTargets, ParseAndMatch) {
  const auto main = EventTarget::labelled("main");
  // A plain string is a label. A map needs a kind, and every kind but Any also needs a label.
  // Window, Webview, WebviewWindow and AnyLabel with the same label all parse to the same labelled
  // target, so the kind is not kept.
  const std::pair<json, std::expected<EventTarget, std::string>> cases[] = {
      {"main", main},
      {{{"kind", "Any"}}, EventTarget::any()},
      {{{"kind", "Window"}, {"label", "main"}}, main},
      {{{"kind", "Webview"}, {"label", "main"}}, main},
      {{{"kind", "WebviewWindow"}, {"label", "main"}}, main},
      {{{"kind", "AnyLabel"}, {"label", "main"}}, main},
      {{{"kind", "Window"}}, std::unexpected("a target of kind `Window` needs a `label` text")},
      {{{"kind", "Tray"}, {"label", "x"}},
       std::unexpected("unknown target kind `Tray`; expected a label, or a map of `kind` (Any, "
                       "AnyLabel, Window, Webview or WebviewWindow) and `label`")},
      {5, std::unexpected("invalid type: integer `5`, expected a label, or a map of `kind` (Any, "
                          "AnyLabel, Window, Webview or WebviewWindow) and `label`")},
  };
  for (const auto& [value, want] : cases) {
    EXPECT_EQ(services::parse_event_target(value, false), want) << value.dump();
  }
  // The second argument says whether a null target is allowed. When it is, null means Any; when it
  // is not, null is an error.
  EXPECT_EQ(services::parse_event_target(nullptr, true), EventTarget::any());
  EXPECT_FALSE(services::parse_event_target(nullptr, false));

  const auto other = EventTarget::labelled("other");
  // Any on either side matches, while two labelled targets match only when their labels are equal.
  EXPECT_TRUE(services::target_matches(EventTarget::any(), main));
  EXPECT_TRUE(services::target_matches(main, EventTarget::any()));
  EXPECT_TRUE(services::target_matches(main, main));
  EXPECT_FALSE(services::target_matches(main, other));
}

class Events : public ::testing::Test {
 protected:
  // Opens the second page, then requires initialize to succeed when given a null argument.
  void SetUp() override {
    shell_.open_page("other");
    ASSERT_TRUE(service_.initialize(nullptr));
  }

  // Listens from page `label`; the listener id.
  std::uint32_t listen(const std::string& event, std::uint32_t handler,
                       const std::string& label = "main", json target = nullptr) {
    json args = {{"event", event}, {"handler", handler}};
    // The target key is sent only when a target is given; a listener without one behaves as Any
    // (see the first listener of EmitToReachesOnlyMatchingTargets).
    if (!target.is_null()) args["target"] = target;
    auto call = run(service_, "listen", args, label);
    EXPECT_TRUE(call.ok()) << call.error();
    return call.value().get<std::uint32_t>();
  }
  // What the page was handed since the last look.
  std::vector<std::string> delivered(const std::string& label) {
    auto page = shell_.page(label);
    // Copies and then clears, so each call returns only the scripts evaluated since the previous
    // call for that page.
    auto out = page->evaluated;
    page->evaluated.clear();
    return out;
  }
  static std::string script(std::uint32_t handler, const std::string& event, std::uint32_t id,
                            const json& payload) {
    // The script runs the handler only while the page's documentId equals kDocument, so a delivery
    // that reaches a later document does nothing. For example, script(11, "chat:new", a,
    // {{"n",1}}) calls handler 11 with an object whose event is "chat:new", whose id is a and
    // whose payload is {"n":1}.
    return R"(if(window.__MORVA_INTERNALS__.documentId===")" + std::string(testing::kDocument) +
           "\"){window[\"__MORVA_INTERNALS__\"].runCallback(" + std::to_string(handler) + ", " +
           json{{"event", event}, {"id", id}, {"payload", payload}}.dump() + ")}";
  }

  ServicesShell shell_;
  EventService service_{shell_};
};

// emit ignores listener targets: listener b targets window other and still receives, while the
// chat:old listener gets nothing.
TEST_F(Events, EmitReachesEveryListenerOfTheNameWhateverItsTarget) {
  const auto a = listen("chat:new", 11);
  const auto b = listen("chat:new", 22, "other", {{"kind", "Window"}, {"label", "other"}});
  listen("chat:old", 33);
  EXPECT_NE(a, b);

  auto emitted = run(service_, "emit", json{{"event", "chat:new"}, {"payload", {{"n", 1}}}});
  EXPECT_TRUE(emitted.ok());
  EXPECT_EQ(delivered("main"), (std::vector{script(11, "chat:new", a, {{"n", 1}})}));
  EXPECT_EQ(delivered("other"), (std::vector{script(22, "chat:new", b, {{"n", 1}})}));

  // No payload: null.
  run(service_, "emit", json{{"event", "chat:new"}}, "other");
  // The emit was sent from other, yet main's listener is handed it, and a missing payload arrives
  // as null.
  EXPECT_EQ(delivered("main"), (std::vector{script(11, "chat:new", a, nullptr)}));
}

// emit_to filters with target_matches. An Any listener gets every emit_to, a labelled one only
// those aimed at its label or at Any. A target naming no window ("nobody") still succeeds and
// reaches only Any listeners.
TEST_F(Events, EmitToReachesOnlyMatchingTargets) {
  const auto any = listen("e", 1);                                                    // main, Any
  const auto main = listen("e", 2, "main", {{"kind", "Window"}, {"label", "main"}});  // main
  const auto other = listen("e", 3, "other", "other");                                // other
  struct Case {
    json target;
    std::vector<std::string> main, other;
  };
  const Case cases[] = {
      {{{"kind", "Window"}, {"label", "main"}},
       {script(1, "e", any, 7), script(2, "e", main, 7)},
       {}},
      {"other", {script(1, "e", any, 7)}, {script(3, "e", other, 7)}},
      {{{"kind", "Any"}},
       {script(1, "e", any, 7), script(2, "e", main, 7)},
       {script(3, "e", other, 7)}},
      {"nobody", {script(1, "e", any, 7)}, {}},
  };
  // delivered() clears after each look, so each case sees only its own deliveries.
  for (const auto& c : cases) {
    auto call =
        run(service_, "emit_to", json{{"target", c.target}, {"event", "e"}, {"payload", 7}});
    EXPECT_TRUE(call.ok()) << call.error();
    EXPECT_EQ(delivered("main"), c.main) << c.target.dump();
    EXPECT_EQ(delivered("other"), c.other) << c.target.dump();
  }
}

// Argument errors name the key and the command, then give a missing-key or invalid-type text; a
// bad event name uses its own fixed text instead.
TEST_F(Events, BadArgumentsAreRefusedWithClearTexts) {
  const std::string bad_name =
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`, and may not be "
      "empty";
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"listen", {{"event", "a b"}, {"handler", 1}}, bad_name},
      {"listen", {{"event", ""}, {"handler", 1}}, bad_name},
      {"listen",
       {{"event", "a"}, {"handler", -1}},
       "invalid args `handler` for command `listen`: invalid type: integer `-1`, expected u32"},
      {"listen",
       {{"event", "a"}},
       "invalid args `handler` for command `listen`: command listen missing required key handler"},
      {"emit", {{"event", "x.y"}}, bad_name},
      {"emit_to",
       {{"event", "x"}},
       "invalid args `target` for command `emit_to`: command emit_to missing required key target"},
      {"emit_to",
       {{"event", "x"}, {"target", nullptr}},
       "invalid args `target` for command `emit_to`: invalid type: null, expected a label, or a "
       "map of `kind` (Any, AnyLabel, Window, Webview or WebviewWindow) and `label`"},
      {"unlisten",
       {{"event", "x"}, {"eventId", "1"}},
       "invalid args `eventId` for command `unlisten`: invalid type: string \"1\", expected u32"},
  };
  for (const auto& c : cases) {
    auto call = run(service_, c.command, c.args);
    EXPECT_EQ(call.error(), c.error) << c.command << " " << c.args.dump();
  }
  // None of the refused listen calls may leave a listener behind.
  EXPECT_EQ(service_.listeners().size(), 0u);
  testing::ServiceCall declined("emit_all", json::object());
  // emit_all is not one of this service's commands, so handle returns kNo instead of replying with
  // an error.
  EXPECT_EQ(service_.handle(declined.call), Handled::kNo);
}

TEST_F(Events, ListenersGoWithUnlistenWithANewDocumentAndWithTheirWindow) {
  const auto a = listen("e", 1);
  listen("e", 2, "other");
  // A page cannot take another page's listener back.
  EXPECT_TRUE(run(service_, "unlisten", json{{"event", "e"}, {"eventId", a}}, "other").ok());
  // The unlisten from other reports success but removes nothing, since listener a belongs to main.
  EXPECT_EQ(service_.listeners().size(), 2u);
  EXPECT_TRUE(run(service_, "unlisten", json{{"event", "e"}, {"eventId", a}}).ok());
  EXPECT_TRUE(run(service_, "unlisten", json{{"event", "e"}, {"eventId", a}}).ok());  // again: fine
  EXPECT_EQ(service_.listeners().size(), 1u);

  listen("e", 3);
  // Loading a new document in main drops main's listeners, including handler 3, and leaves only
  // other's. Destroying window other then removes the rest.
  service_.on_event(event::PageLoaded{"main", "morva://localhost/other.html"});
  EXPECT_EQ(service_.listeners().all_of("e").size(), 1u);
  service_.on_event(event::WindowDestroyed{"other"});
  EXPECT_EQ(service_.listeners().size(), 0u);
}

// A WindowDragDrop event reaches only the listeners targeted at its window, and the payload is
// passed through unchanged.
TEST_F(Events, DragsReachTheListenersOfTheirWindow) {
  const auto here = listen("morva://drag-drop", 5, "main", {{"kind", "Window"}, {"label", "main"}});
  listen("morva://drag-drop", 6, "other", {{"kind", "Window"}, {"label", "other"}});
  const json payload = {{"paths", {"/tmp/a"}}, {"position", {{"x", 1}, {"y", 2}}}};
  service_.on_event(event::WindowDragDrop{"main", "morva://drag-drop", payload});
  EXPECT_EQ(delivered("main"), (std::vector{script(5, "morva://drag-drop", here, payload)}));
  EXPECT_TRUE(delivered("other").empty());
}

TEST_F(Events, ACloseRequestWaitsForTheListeningPageToApprove) {
  // initialize must have given the shell a close guard. The guard returns true when it holds a
  // close back and false to let the window close.
  ASSERT_TRUE(shell_.close_guard);
  // Nobody listens: the window closes as usual.
  EXPECT_FALSE(shell_.close_guard("main"));
  // Approval without a request is no way to close a window.
  const json approve = {{"target", {{"kind", "Window"}, {"label", "main"}}},
                        {"event", "morva://close-approved"}};
  EXPECT_EQ(run(service_, "emit_to", approve).error(),
            "window `main` has no close request waiting for approval");

  const auto id =
      listen("morva://close-requested", 9, "main", {{"kind", "Window"}, {"label", "main"}});
  listen("morva://close-requested", 10, "other");
  // With a listener aimed at main, closing main is held back and only that listener is told.
  // other's untargeted listener for the same name receives nothing, unlike with a plain emit.
  EXPECT_TRUE(shell_.close_guard("main"));
  EXPECT_EQ(delivered("main"), (std::vector{script(9, "morva://close-requested", id, nullptr)}));
  EXPECT_TRUE(delivered("other").empty());
  EXPECT_TRUE(shell_.closed_windows.empty());

  // Only the page of that window may let it close.
  EXPECT_EQ(run(service_, "emit_to", approve, "other").error(),
            "morva://close-approved must be sent to the page's own window");
  // The approval from main's own page closes the window through the shell, and a second approval
  // finds no request left.
  EXPECT_TRUE(run(service_, "emit_to", approve).ok());
  EXPECT_EQ(shell_.closed_windows, (std::vector<std::string>{"main"}));
  // Once.
  EXPECT_FALSE(run(service_, "emit_to", approve).ok());

  // A page that navigated away no longer holds the window, nor can its successor approve the
  // earlier request.
  EXPECT_TRUE(shell_.close_guard("main"));
  // Loading another address in main clears its pending request and its listener, so the old
  // approval fails and the guard lets the next close through.
  service_.on_event(event::PageLoaded{"main", "https://example.com/"});
  EXPECT_FALSE(run(service_, "emit_to", approve).ok());
  EXPECT_FALSE(shell_.close_guard("main"));
}

}  // namespace
}  // namespace morva
