#include "services/window_service.hpp"

#include <algorithm>
#include <embedded_scripts.hpp>
#include <functional>
#include <map>

#include "base/json_text.hpp"
#include "base/placeholders.hpp"
#include "calls/command_args.hpp"

namespace morva::services {
namespace {

using nlohmann::json;
using platform::WindowState;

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

json optional_monitor(const std::optional<platform::MonitorInfo>& monitor) {
  return monitor ? monitor_json(*monitor) : json(nullptr);
}

// A required number argument.
std::expected<double, std::string> number_arg(const PageCall& call, std::string_view command,
                                              std::string_view key) {
  auto value = args::find(call.arguments, command, key);
  if (!value) return std::unexpected(args::invalid_args(command, key, value.error()));
  if (!value->get().is_number()) {
    return std::unexpected(args::invalid_args(command, key, args::type_text(*value, "a number")));
  }
  return value->get().get<double>();
}

}  // namespace

std::expected<std::string, std::string> target_window(Shell& shell, const PageCall& call,
                                                      std::string_view key) {
  const std::string_view command = call.command;
  auto label = args::optional_string(call.arguments, command, key);
  if (!label) return std::unexpected(label.error());
  std::string wanted = label->value_or(call.window_label);
  const auto known = shell.window_labels();
  if (std::find(known.begin(), known.end(), wanted) == known.end()) {
    return std::unexpected("no window is labelled " + json_quote(wanted));
  }
  return wanted;
}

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

std::optional<json> window_fact(std::string_view command, const WindowState& state) {
  const auto& table = facts();
  auto it = table.find(command);
  if (it == table.end()) return std::nullopt;
  return it->second(state);
}

std::optional<platform::MonitorInfo> monitor_at(const std::vector<platform::MonitorInfo>& monitors,
                                                double x, double y) {
  for (const auto& m : monitors) {
    const auto& a = m.area;
    if (x >= a.x && y >= a.y && x < static_cast<double>(a.x) + a.width &&
        y < static_cast<double>(a.y) + a.height) {
      return m;
    }
  }
  return std::nullopt;
}

Handled WindowService::handle(PageCall& call) {
  auto answer = this->answer(call);
  if (!answer) return Handled::kNo;
  call.reply->settle(*answer);
  return Handled::kYes;
}

std::optional<std::expected<json, std::string>> WindowService::answer(const PageCall& call) {
  using Answer = std::expected<json, std::string>;
  const std::string& command = call.command;
  auto& platform = shell_.platform();

  if (facts().contains(command)) {
    auto label = target_window(shell_, call);
    if (!label) return Answer(std::unexpected(label.error()));
    auto state = platform.window_state(*label);
    if (!state) return Answer(std::unexpected("the window " + json_quote(*label) + " is gone"));
    return Answer(*window_fact(command, *state));
  }
  if (command == "get_all_windows") return Answer(json(shell_.window_labels()));
  if (command == "available_monitors") {
    json out = json::array();
    for (const auto& m : platform.monitors()) out.push_back(monitor_json(m));
    return Answer(out);
  }
  if (command == "primary_monitor") {
    std::optional<platform::MonitorInfo> primary;
    for (const auto& m : platform.monitors()) {
      if (m.primary) primary = m;
    }
    return Answer(optional_monitor(primary));
  }
  if (command == "monitor_from_point") {
    auto x = number_arg(call, command, "x");
    if (!x) return Answer(std::unexpected(x.error()));
    auto y = number_arg(call, command, "y");
    if (!y) return Answer(std::unexpected(y.error()));
    return Answer(optional_monitor(monitor_at(platform.monitors(), *x, *y)));
  }
  if (command == "cursor_position") {
    auto at = platform.cursor_position();
    if (!at) return Answer(std::unexpected("the pointer's position is not known"));
    return Answer(json{{"x", at->x}, {"y", at->y}});
  }
  const bool per_window = command == "current_monitor" || command == "activity_name" ||
                          command == "scene_identifier" || command == "internal_toggle_maximize" ||
                          command == "start_dragging";
  if (!per_window) return std::nullopt;
  auto label = target_window(shell_, call);
  if (!label) return Answer(std::unexpected(label.error()));
  if (command == "current_monitor")
    return Answer(optional_monitor(platform.window_monitor(*label)));
  if (command == "internal_toggle_maximize") {
    platform.toggle_maximize(*label);
    return Answer(nullptr);
  }
  if (command == "start_dragging") {
    if (!platform.start_dragging(*label)) {
      return Answer(std::unexpected("the window cannot be moved now: no pointer is over it"));
    }
    return Answer(nullptr);
  }
  // activity_name, scene_identifier: activities and scenes belong to other systems' window
  // models; a Linux window has neither.
  return Answer(nullptr);
}

std::string WindowService::page_script() const {
  static const std::string script = fill_placeholders(scripts::kDragRegion);
  return script;
}

}  // namespace morva::services
