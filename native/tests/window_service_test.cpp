/*
 * Tests the window and webview services that pages may call. The pure helpers come first:
 * `window_fact` reads one query from a `WindowState`, `monitor_at` finds a monitor by point, and
 * `monitor_json` gives a monitor's shape. Then `WindowCommands` opens "main" and "other" in a
 * `ServicesShell`, sets two monitors and a pointer position, and sends commands through `attempt`.
 * It checks which window answers, the error texts, what changes when the platform's state changes,
 * and which commands are declined so that others may take them.
 */
#include "services/window_service.hpp"

#include <gtest/gtest.h>

#include "services/webview_service.hpp"
#include "services_fixture.hpp"

namespace morva {
namespace {

using nlohmann::json;
using platform::MonitorInfo;
using platform::WindowState;
using services::WebviewService;
using services::WindowService;
using testing::attempt;
using testing::ServicesShell;

WindowState main_state() {
  WindowState s;
  s.title = "Morva";
  // Rects are x, y, width, height. For example, `inner_size` reads 1200 by 820 from `inner`, and
  // `webview_position` reads 0, 50 from `web_view`.
  s.outer = {200, 50, 1200, 870};
  s.web_view = {0, 50, 1200, 820};
  s.inner = {200, 100, 1200, 820};
  s.scale_factor = 1;
  s.focused = true;
  s.visible = true;
  return s;
}

// The fields are the name, the full area, the work area, the scale and whether the monitor is the
// primary one. `primary_monitor` picks the one with true.
const MonitorInfo kLeft{"DP-1", {0, 0, 1600, 1000}, {0, 30, 1600, 970}, 1, true};
const MonitorInfo kRight{"HDMI-1", {1600, 0, 3840, 2160}, {1600, 0, 3840, 2160}, 2, false};

// Each read-only query maps to one field or flag, and the theme comes from `dark`. Commands that
// change something, or that need more than the state, such as `current_monitor`, yield nothing
// here.
TEST(WindowFacts, EachQueryReadsItsOwnPartOfTheState) {
  WindowState s = main_state();
  s.minimized = true;
  s.resizable = false;
  s.maximizable = false;
  s.dark = true;
  const std::pair<std::string, json> cases[] = {
      {"inner_size", {{"width", 1200}, {"height", 820}}},
      {"outer_size", {{"width", 1200}, {"height", 870}}},
      {"inner_position", {{"x", 200}, {"y", 100}}},
      {"outer_position", {{"x", 200}, {"y", 50}}},
      {"scale_factor", 1.0},
      {"title", "Morva"},
      {"theme", "dark"},
      {"is_focused", true},
      {"is_visible", true},
      {"is_decorated", true},
      {"is_resizable", false},
      {"is_maximized", false},
      {"is_minimized", true},
      {"is_fullscreen", false},
      {"is_closable", true},
      {"is_maximizable", false},
      {"is_minimizable", true},
      {"is_always_on_top", false},
      {"is_enabled", true},
  };
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(services::window_fact(command, s), expected) << command;
  }
  EXPECT_EQ(services::window_fact("theme", main_state()), "light");
  EXPECT_FALSE(services::window_fact("set_title", s));
  EXPECT_FALSE(services::window_fact("current_monitor", s));
}

TEST(WindowFacts, AMonitorIsFoundByAPointInsideItsArea) {
  const std::vector<MonitorInfo> monitors = {kLeft, kRight};
  EXPECT_EQ(services::monitor_at(monitors, 0, 0), kLeft);
  EXPECT_EQ(services::monitor_at(monitors, 1599.5, 999), kLeft);
  EXPECT_EQ(services::monitor_at(monitors, 1600, 0), kRight);
  EXPECT_FALSE(services::monitor_at(monitors, 1000, 1000));  // below the left one
  EXPECT_FALSE(services::monitor_at(monitors, -1, 5));
  EXPECT_FALSE(services::monitor_at({}, 0, 0));
  EXPECT_EQ(services::monitor_json(kRight), json({{"name", "HDMI-1"},
                                                  {"position", {{"x", 1600}, {"y", 0}}},
                                                  {"size", {{"width", 3840}, {"height", 2160}}},
                                                  {"workArea",
                                                   {{"position", {{"x", 1600}, {"y", 0}}},
                                                    {"size", {{"width", 3840}, {"height", 2160}}}}},
                                                  {"scaleFactor", 2.0}}));
}

class WindowCommands : public ::testing::Test {
 protected:
  // "other" is titled differently and not resizable, so a test can tell which window answered and
  // check that toggling maximize is refused for it.
  void SetUp() override {
    shell_.open("main", main_state());
    WindowState other = main_state();
    other.title = "Other";
    other.resizable = false;
    shell_.open("other", other);
    shell_.fake().monitor_list = {kLeft, kRight};
    shell_.fake().cursor = platform::PixelPoint{640, 480};
  }
  testing::ServiceCall run(const std::string& command, json arguments = json::object()) {
    return attempt(window_, command, std::move(arguments));
  }

  ServicesShell shell_;
  WindowService window_{shell_};
  WebviewService webview_{shell_};
};

// A missing or null label means the caller's window, "main". For a wrong type or a missing key,
// the error names the argument and the command. `current_monitor` finds the left monitor for
// main's position (200, 50). A point on no monitor answers null, which is not an error.
TEST_F(WindowCommands, AnswerForTheCallersWindowOrTheOneNamed) {
  struct Case {
    std::string command;
    json arguments;
    bool ok;
    json value;
  };
  const Case cases[] = {
      {"title", json::object(), true, "Morva"},
      {"title", {{"label", nullptr}}, true, "Morva"},
      {"title", {{"label", "other"}}, true, "Other"},
      {"title", {{"label", "nope"}}, false, "no window is labelled \"nope\""},
      {"title",
       {{"label", 5}},
       false,
       "invalid args `label` for command `title`: invalid type: integer `5`, expected a string"},
      {"inner_size", json::object(), true, {{"width", 1200}, {"height", 820}}},
      {"get_all_windows", json::object(), true, {"main", "other"}},
      {"available_monitors",
       json::object(),
       true,
       {services::monitor_json(kLeft), services::monitor_json(kRight)}},
      {"primary_monitor", json::object(), true, services::monitor_json(kLeft)},
      {"current_monitor", json::object(), true, services::monitor_json(kLeft)},
      {"current_monitor", {{"label", "nope"}}, false, "no window is labelled \"nope\""},
      {"monitor_from_point", {{"x", 2000}, {"y", 100.5}}, true, services::monitor_json(kRight)},
      {"monitor_from_point", {{"x", -5}, {"y", 0}}, true, nullptr},
      {"monitor_from_point",
       {{"x", "1"}, {"y", 0}},
       false,
       "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected a "
       "number"},
      {"monitor_from_point",
       {{"x", 1}},
       false,
       "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing "
       "required key y"},
      {"cursor_position", json::object(), true, {{"x", 640}, {"y", 480}}},
      {"activity_name", json::object(), true, nullptr},
      {"scene_identifier", {{"label", "other"}}, true, nullptr},
      {"scene_identifier", {{"label", "gone"}}, false, "no window is labelled \"gone\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.arguments.dump());
    const auto r = run(c.command, c.arguments);
    EXPECT_TRUE(r.handled) << c.command;
    if (!r.handled) continue;
    EXPECT_EQ(r.ok(), c.ok) << c.command << " " << c.arguments.dump() << ": " << r.value();
    EXPECT_EQ(r.value(), c.value) << c.command << " " << c.arguments.dump();
  }
}

// A pointer with no known position is an error. No primary monitor, or no monitors at all, gives
// null, or an empty list from `available_monitors`, rather than an error.
TEST_F(WindowCommands, UnknownPointerAndNoPrimaryMonitorAreSaidPlainly) {
  shell_.fake().cursor.reset();
  shell_.fake().monitor_list = {kRight};
  EXPECT_EQ(run("cursor_position").value(), "the pointer's position is not known");
  EXPECT_EQ(run("primary_monitor").value(), nullptr);
  shell_.fake().monitor_list.clear();
  EXPECT_EQ(run("available_monitors").value(), json::array());
  EXPECT_EQ(run("current_monitor").value(), nullptr);
}

// On "main" each toggle flips the maximized state. On the non-resizable "other" the call still
// succeeds but changes nothing.
TEST_F(WindowCommands, ToggleMaximizeActsOnResizableWindowsOnly) {
  EXPECT_TRUE(run("internal_toggle_maximize").ok());
  EXPECT_TRUE(run("is_maximized").value());
  EXPECT_TRUE(run("internal_toggle_maximize").ok());
  EXPECT_FALSE(run("is_maximized").value());
  EXPECT_TRUE(run("internal_toggle_maximize", {{"label", "other"}}).ok());
  EXPECT_FALSE(run("is_maximized", {{"label", "other"}}).value());
}

// The label goes to the fake's `dragged` list. Once the platform no longer has the window, the
// call fails with a plain reason.
TEST_F(WindowCommands, DraggingIsHandedToThePlatform) {
  EXPECT_TRUE(run("start_dragging").ok());
  EXPECT_EQ(shell_.fake().dragged, std::vector<std::string>{"main"});
  shell_.fake().windows.erase("other");  // the window system no longer knows it
  EXPECT_EQ(run("start_dragging", {{"label", "other"}}).value(),
            "the window cannot be moved now: no pointer is over it");
}

// The page is still there but the platform's state is gone. The call returns an error rather than
// stale sizes.
TEST_F(WindowCommands, AWindowGoneFromThePlatformIsAnErrorNotAGuess) {
  shell_.fake().windows.erase("main");
  EXPECT_EQ(run("inner_size").value(), "the window \"main\" is gone");
}

// Commands that change or create windows are declined, not refused, as are unknown names, so
// another handler may take them.
TEST_F(WindowCommands, CommandsNoPageMayCallAreDeclined) {
  for (const char* command : {"close", "set_title", "maximize", "create", "no_such"}) {
    EXPECT_FALSE(run(command).handled) << command;
  }
}

// Each window's page is listed as a webview carrying its window's label. Size and position come
// from the `web_view` rect, and the devtools toggle answers null. Commands that close, zoom, print
// or create webviews are declined.
TEST_F(WindowCommands, WebviewsAreThePagesOfTheWindows) {
  const std::pair<std::string, json> cases[] = {
      {"get_all_webviews",
       {{{"label", "main"}, {"windowLabel", "main"}},
        {{"label", "other"}, {"windowLabel", "other"}}}},
      {"webview_size", {{"width", 1200}, {"height", 820}}},
      {"webview_position", {{"x", 0}, {"y", 50}}},
      {"internal_toggle_devtools", nullptr},
  };
  for (const auto& [command, expected] : cases) {
    const auto r = attempt(webview_, command, json::object());
    EXPECT_TRUE(r.handled && r.ok()) << command << ": " << r.value();
    EXPECT_EQ(r.value(), expected) << command;
  }
  EXPECT_EQ(attempt(webview_, "webview_size", json{{"label", "x"}}).value(),
            "no window is labelled \"x\"");
  for (const char* command : {"webview_close", "set_webview_zoom", "print", "create_webview"}) {
    EXPECT_FALSE(attempt(webview_, command, json::object()).handled) << command;
  }
}

}  // namespace
}  // namespace morva
