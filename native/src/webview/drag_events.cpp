/*
 * Turns the engine's drag messages into records, then into named events with JSON payloads for
 * pages. drag_record keeps file paths, through path_from_file_uri, only for enter and drop, and a
 * floored position for every kind but leave. drag_event_name and drag_event_payload read only that
 * record, so a payload carries exactly the parts the record holds.
 */
#include "webview/drag_events.hpp"

#include <cmath>

#include "base/bytes.hpp"
#include "base/text.hpp"

namespace morva::webview {

using Kind = platform::DragMessage::Kind;

std::optional<std::string> path_from_file_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file:";
  // Input shorter than "file:" cannot hold the scheme and is refused before the comparison.
  if (uri.size() < kScheme.size() || !equals_ascii_ci(uri.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(kScheme.size());
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    // A file on another machine is not a path here.
    if (!host.empty() && !equals_ascii_ci(host, "localhost")) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  // Query and fragment are cut before decoding, so a literal '#' ends the path while "%23" still
  // decodes to '#' inside a name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  return percent_decode(rest);
}

DragRecord drag_record(const platform::DragMessage& message) {
  DragRecord record;
  record.kind = message.kind;
  if (message.kind == Kind::kEnter || message.kind == Kind::kDrop) {
    for (const auto& uri : message.uris) {
      if (auto path = path_from_file_uri(uri)) record.paths.push_back(std::move(*path));
    }
  }
  if (message.kind != Kind::kLeave) {
    // floor rounds toward negative infinity, so 12.7 gives 12 and -0.5 gives -1.
    record.position = {static_cast<std::int64_t>(std::floor(message.x)),
                       static_cast<std::int64_t>(std::floor(message.y))};
  }
  return record;
}

std::string_view drag_event_name(const DragRecord& record) {
  switch (record.kind) {
    case Kind::kEnter:
      return kDragEnterEvent;
    case Kind::kOver:
      return kDragOverEvent;
    case Kind::kDrop:
      return kDragDropEvent;
    case Kind::kLeave:
      return kDragLeaveEvent;
  }
  // Reached only for a value outside the four kinds.
  return kDragLeaveEvent;
}

nlohmann::json drag_event_payload(const DragRecord& record) {
  nlohmann::json payload = nlohmann::json::object();
  if (record.kind == Kind::kEnter || record.kind == Kind::kDrop) {
    // Paths are bytes on Linux; a name that is not UTF-8 is shown with replacement characters.
    nlohmann::json paths = nlohmann::json::array();
    for (const auto& path : record.paths) paths.push_back(utf8_lossy(path));
    payload["paths"] = std::move(paths);
  }
  if (record.position) {
    payload["position"] = {{"x", record.position->first}, {"y", record.position->second}};
  }
  return payload;
}

}  // namespace morva::webview
