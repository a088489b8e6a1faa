#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/web_view_requests.hpp"

namespace morva::webview {

// What the shell makes of one drag message over a window's web view.
struct DragRecord {
  platform::DragMessage::Kind kind = platform::DragMessage::Kind::kEnter;
  std::vector<std::string> paths;                                 // enter and drop only
  std::optional<std::pair<std::int64_t, std::int64_t>> position;  // all but leave

  bool operator==(const DragRecord&) const = default;
};

// The record for a message: file URIs become paths (other items are left out), the position is
// rounded down to whole pixels from the web view's top-left corner.
DragRecord drag_record(const platform::DragMessage& message);

// The path a file URI names ("file:///tmp/a%20b" → "/tmp/a b"); nullopt for anything else,
// including a file URI of another host.
std::optional<std::string> path_from_file_uri(std::string_view uri);

// The names under which a window's drags reach pages listening through the event service.
inline constexpr std::string_view kDragEnterEvent = "morva://drag-enter";
inline constexpr std::string_view kDragOverEvent = "morva://drag-over";
inline constexpr std::string_view kDragDropEvent = "morva://drag-drop";
inline constexpr std::string_view kDragLeaveEvent = "morva://drag-leave";

std::string_view drag_event_name(const DragRecord& record);
// The event's payload: {"paths": [...], "position": {"x": .., "y": ..}}, each part only where
// the kind has it.
nlohmann::json drag_event_payload(const DragRecord& record);

}  // namespace morva::webview
