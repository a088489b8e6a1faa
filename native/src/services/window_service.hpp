#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "calls/command_table.hpp"
#include "platform/platform.hpp"
#include "services/shell.hpp"

namespace morva::services {

// The window a command acts on: the call's argument under `key`, or the calling page's own
// window when it is absent or null. An error text when the argument is not a text or names no
// window.
std::expected<std::string, std::string> target_window(Shell& shell, const PageCall& call,
                                                      std::string_view key = "label");

// Page-facing shapes: {width, height} and {x, y} in physical pixels, and a monitor as {name,
// position, size, workArea: {position, size}, scaleFactor}.
nlohmann::json size_json(const platform::PixelRect& rect);
nlohmann::json position_json(const platform::PixelRect& rect);
nlohmann::json monitor_json(const platform::MonitorInfo& monitor);

// The answer of a query command that reads only the window's state (sizes, positions, flags,
// theme, title); none for any other command.
std::optional<nlohmann::json> window_fact(std::string_view command,
                                          const platform::WindowState& state);

// The monitor whose area holds the point, if any.
std::optional<platform::MonitorInfo> monitor_at(const std::vector<platform::MonitorInfo>& monitors,
                                                double x, double y);

// The `window` service: what a page may learn about its windows, the monitors and the pointer,
// and the two actions its drag regions need. Commands no page is granted are declined, except
// start_dragging, which the drag-region script uses.
class WindowService final : public TableService {
 public:
  explicit WindowService(Shell& shell);
  std::string_view name() const override { return "window"; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }
  // Drag regions: elements marked data-morva-drag-region move the window when dragged with the
  // primary button and maximise or restore it on a double click.
  std::string page_script() const override;

 private:
  // A command about one window: the call's target window, by label.
  using WindowStep = Answer (WindowService::*)(const std::string& label);
  static std::vector<Command> commands(WindowService* self);

  Answer monitors(const PageCall& call);
  Answer primary_monitor(const PageCall& call);
  Answer monitor_from_point(const PageCall& call);
  Answer cursor_position(const PageCall& call);
  Answer current_monitor(const std::string& label);
  Answer toggle_maximize(const std::string& label);
  Answer start_dragging(const std::string& label);
  // Activities and scenes belong to other systems' window models; a Linux window has neither.
  Answer nothing_here(const std::string& label);

  Shell& shell_;
};

}  // namespace morva::services
