/*
 * Answers the window service's page queries from the platform's window state, monitor list and
 * pointer, and runs the window actions that drag regions need. A static table maps each
 * state-reading command name to a getter on WindowState, and commands() turns every entry into a
 * command of its own beside the monitor, pointer and per-window commands. Per-window commands
 * first resolve their target with target_window and check it against the shell's open windows. The
 * size, position and monitor shapes are shared with the webview service.
 */
#include "services/window_service.hpp"

#include <algorithm>
#include <embedded_scripts.hpp>
#include <functional>
#include <map>

#include "base/json_text.hpp"
#include "base/placeholders.hpp"
#include "base/try.hpp"
#include "calls/command_args.hpp"

namespace morva::services {
namespace {

using nlohmann::json;
using platform::WindowState;

// Built once on first use and kept for the program's life; the fact commands capture references
// into its entries, so the table must never be rebuilt. The transparent std::less<> lets
// window_fact look up a string_view without building a string.
const std::map<std::string_view, std::function<json(const WindowState&)>, std::less<>>& facts() {
  static const std::map<std::string_view, std::function<json(const WindowState&)>, std::less<>>
      table = {
          {"inner_size", [](const WindowState& s) { return size_json(s.inner); }},
          {"outer_size", [](const WindowState& s) { return size_json(s.outer); }},
          {"inner_position", [](const WindowState& s) { return position_json(s.inner); }},
          {"outer_position", [](const WindowState& s) { return position_json(s.outer); }},
          {"scale_factor", [](const WindowState& s) { return json(s.scale_factor); }},
          {"title", [](const WindowState& s) { return json(s.title); }},
          {"theme", [](const WindowState& s) { return json(s.dark ? "dark" : "light"); }},
          {"is_focused", [](const WindowState& s) { return json(s.focused); }},
          {"is_visible", [](const WindowState& s) { return json(s.visible); }},
          {"is_decorated", [](const WindowState& s) { return json(s.decorated); }},
          {"is_resizable", [](const WindowState& s) { return json(s.resizable); }},
          {"is_maximized", [](const WindowState& s) { return json(s.maximized); }},
          {"is_minimized", [](const WindowState& s) { return json(s.minimized); }},
          {"is_fullscreen", [](const WindowState& s) { return json(s.fullscreen); }},
          {"is_closable", [](const WindowState& s) { return json(s.closable); }},
          {"is_maximizable", [](const WindowState& s) { return json(s.maximizable); }},
          {"is_minimizable", [](const WindowState& s) { return json(s.minimizable); }},
          {"is_always_on_top", [](const WindowState& s) { return json(s.always_on_top); }},
          {"is_enabled", [](const WindowState& s) { return json(s.enabled); }},
      };
  return table;
}

// A page gets JSON null, not an error, when no monitor matches.
json optional_monitor(const std::optional<platform::MonitorInfo>& monitor) {
  return monitor ? monitor_json(*monitor) : json(nullptr);
}

// A required number argument.
std::expected<double, std::string> number_arg(const PageCall& call, std::string_view command,
                                              std::string_view key) {
  const json& value = MORVA_TRY(args::required(call.arguments, command, key)).get();
  // Integers and floats both pass; a text such as "5" is refused with the expected-type wording.
  if (!value.is_number()) {
    return std::unexpected(args::invalid_args(command, key, args::type_text(value, "a number")));
  }
  return value.get<double>();
}

}  // namespace

std::expected<std::string, std::string> target_window(Shell& shell, const PageCall& call,
                                                      std::string_view key) {
  const std::string_view command = call.command;
  std::string wanted =
      MORVA_TRY(args::optional_string(call.arguments, command, key)).value_or(call.window_label);
  // The label is checked against the open windows, so a label that names no open window fails here
  // with the quoted name and never reaches the platform.
  const auto known = shell.window_labels();
  if (std::find(known.begin(), known.end(), wanted) == known.end()) {
    return std::unexpected("no window is labelled " + json_quote(wanted));
  }
  return wanted;
}

// size_json and position_json read different fields of one rect, so a single PixelRect gives both
// answers.
json size_json(const platform::PixelRect& rect) {
  return {{"width", rect.width}, {"height", rect.height}};
}

json position_json(const platform::PixelRect& rect) { return {{"x", rect.x}, {"y", rect.y}}; }

json monitor_json(const platform::MonitorInfo& m) {
  return {
      {"name", m.name},
      {"position", position_json(m.area)},
      {"size", size_json(m.area)},
      {"workArea", {{"position", position_json(m.work_area)}, {"size", size_json(m.work_area)}}},
      {"scaleFactor", m.scale_factor}};
}

// Names outside the table give nullopt, which tells a state query apart from any other command.
std::optional<json> window_fact(std::string_view command, const WindowState& state) {
  const auto& table = facts();
  auto it = table.find(command);
  if (it == table.end()) return std::nullopt;
  return it->second(state);
}

std::optional<platform::MonitorInfo> monitor_at(const std::vector<platform::MonitorInfo>& monitors,
                                                double x, double y) {
  // Areas are half-open and the first match wins. For a monitor at x 0 that is 1920 wide, x 1919.5
  // matches but 1920 does not. The right and bottom edges are summed as double, the type of the
  // point.
  for (const auto& m : monitors) {
    const auto& a = m.area;
    if (x >= a.x && y >= a.y && x < static_cast<double>(a.x) + a.width &&
        y < static_cast<double>(a.y) + a.height) {
      return m;
    }
  }
  return std::nullopt;
}

WindowService::WindowService(Shell& shell) : TableService(commands(this)), shell_(shell) {}

std::vector<Command> WindowService::commands(WindowService* self) {
  // bound makes a command from a member that takes the call. in_window wraps a member that takes a
  // label: the target window is resolved and checked first, and target_window's error is returned
  // without running the member.
  const auto bound = [self](Answer (WindowService::*step)(const PageCall&)) -> Command::Run {
    return std::bind_front(step, self);
  };
  const auto in_window = [self](WindowStep step) -> Command::Run {
    return [self, step](const PageCall& call) -> Answer {
      const std::string label = MORVA_TRY(target_window(self->shell_, call));
      return (self->*step)(label);
    };
  };
  std::vector<Command> out = {
      {"get_all_windows",
       [self](const PageCall&) -> Answer { return json(self->shell_.window_labels()); }},
      {"available_monitors", bound(&WindowService::monitors)},
      {"primary_monitor", bound(&WindowService::primary_monitor)},
      {"monitor_from_point", bound(&WindowService::monitor_from_point)},
      {"cursor_position", bound(&WindowService::cursor_position)},
      {"current_monitor", in_window(&WindowService::current_monitor)},
      {"internal_toggle_maximize", in_window(&WindowService::toggle_maximize)},
      {"start_dragging", in_window(&WindowService::start_dragging)},
      {"activity_name", in_window(&WindowService::nothing_here)},
      {"scene_identifier", in_window(&WindowService::nothing_here)},
  };
  // Every fact of a window's state is a command of its own.
  for (const auto& entry : facts()) {
    // fact refers into the static table from facts(), which outlives the service. The state is
    // read afresh on each call, and a window that closes between the label check and the read
    // gives the "is gone" error.
    out.push_back({entry.first, [self, &fact = entry.second](const PageCall& call) -> Answer {
                     const std::string label = MORVA_TRY(target_window(self->shell_, call));
                     auto state = self->shell_.platform().window_state(label);
                     if (!state)
                       return std::unexpected("the window " + json_quote(label) + " is gone");
                     return fact(*state);
                   }});
  }
  return out;
}

Answer WindowService::monitors(const PageCall&) {
  json out = json::array();
  for (const auto& m : shell_.platform().monitors()) out.push_back(monitor_json(m));
  return out;
}

Answer WindowService::primary_monitor(const PageCall&) {
  std::optional<platform::MonitorInfo> primary;
  for (const auto& m : shell_.platform().monitors()) {
    // If the platform marks more than one monitor as primary, the last one wins; if none is
    // marked, the answer is null.
    if (m.primary) primary = m;
  }
  return optional_monitor(primary);
}

Answer WindowService::monitor_from_point(const PageCall& call) {
  // x is read before y, so a call missing both reports x.
  const double x = MORVA_TRY(number_arg(call, call.command, "x"));
  const double y = MORVA_TRY(number_arg(call, call.command, "y"));
  return optional_monitor(monitor_at(shell_.platform().monitors(), x, y));
}

Answer WindowService::cursor_position(const PageCall&) {
  auto at = shell_.platform().cursor_position();
  // Unlike the monitor queries, an unknown pointer position is an error rather than null.
  if (!at) return std::unexpected(std::string("the pointer's position is not known"));
  return json{{"x", at->x}, {"y", at->y}};
}

Answer WindowService::current_monitor(const std::string& label) {
  return optional_monitor(shell_.platform().window_monitor(label));
}

Answer WindowService::toggle_maximize(const std::string& label) {
  // The page gets null whatever the platform did.
  shell_.platform().toggle_maximize(label);
  return nullptr;
}

Answer WindowService::start_dragging(const std::string& label) {
  // A false from the platform becomes an error for the calling script.
  if (!shell_.platform().start_dragging(label)) {
    return std::unexpected(std::string("the window cannot be moved now: no pointer is over it"));
  }
  return nullptr;
}

// Null for every window, so a page that asks gets an empty answer rather than an unknown command.
Answer WindowService::nothing_here(const std::string&) { return nullptr; }

std::string WindowService::page_script() const {
  // The placeholders are filled on the first call only; each later call returns a copy of the same
  // text.
  static const std::string script = fill_placeholders(scripts::kDragRegion);
  return script;
}

}  // namespace morva::services
