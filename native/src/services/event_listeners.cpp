/*
 * Validates event names and targets as pages send them, keeps a registry of listeners, and builds
 * the script that delivers an event to one listener. EventListeners holds its listeners in a flat
 * vector, in the order they were added, under a mutex. Each query scans that vector and returns
 * copies, so a caller can deliver without holding the lock. Parsed targets serve both sides: the
 * target a listener keeps and the target an event is sent to are compared by target_matches.
 */
#include "services/event_listeners.hpp"

#include <algorithm>

#include "base/json_text.hpp"
#include "base/names.hpp"
#include "bridge/reply_encoding.hpp"
#include "calls/command_args.hpp"

namespace morva::services {
namespace {

using nlohmann::json;

// Plain ASCII ranges are used rather than isalnum, so the result does not depend on the locale.
bool event_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == ':' || c == '_';
}

constexpr std::string_view kTargetExpected =
    "a label, or a map of `kind` (Any, AnyLabel, Window, Webview or WebviewWindow) and `label`";

}  // namespace

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), event_char);
}

// The error states the rule only and does not repeat the rejected name.
std::expected<void, std::string> check_event_name(std::string_view name) {
  if (is_valid_event_name(name)) return {};
  return std::unexpected(std::string(
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`, and may not "
      "be empty"));
}

std::expected<EventTarget, std::string> parse_event_target(const json& value, bool null_is_any) {
  // Null counts as Any only when the caller allows it. Otherwise it falls through to the object
  // check and fails as a wrong type.
  if (value.is_null() && null_is_any) return EventTarget::any();
  // A bare string is a label, even an empty one.
  if (value.is_string()) return EventTarget::labelled(value.get<std::string>());
  if (!value.is_object()) return std::unexpected(args::type_text(value, kTargetExpected));
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) {
    return std::unexpected(std::string("the target has no `kind`; expected ") +
                           std::string(kTargetExpected));
  }
  const auto& k = kind->get_ref<const std::string&>();
  if (k == "Any") return EventTarget::any();
  // Kind names are matched case-sensitively, so "window" is unknown. The four labelled kinds all
  // become the same label target.
  if (k != "AnyLabel" && k != "Window" && k != "Webview" && k != "WebviewWindow") {
    return std::unexpected("unknown target kind `" + k + "`; expected " +
                           std::string(kTargetExpected));
  }
  auto label = value.find("label");
  if (label == value.end() || !label->is_string()) {
    return std::unexpected("a target of kind `" + k + "` needs a `label` text");
  }
  return EventTarget::labelled(label->get<std::string>());
}

bool target_matches(const EventTarget& listening, const EventTarget& sent) {
  // An Any on either side matches before labels are compared. A listener on "main" hears an event
  // sent to Any, and a listener on Any hears one sent to "main".
  if (listening.kind == EventTarget::Kind::kAny || sent.kind == EventTarget::Kind::kAny) {
    return true;
  }
  return listening.label == sent.label;
}

std::uint32_t EventListeners::add(Listener listener) {
  std::lock_guard lock(mutex_);
  // The id comes from a counter read under the lock, so two concurrent adds get different ids. Any
  // id already set on the passed listener is overwritten.
  listener.id = next_id_++;
  listeners_.push_back(std::move(listener));
  // Reads the id back from the stored element, because `listener` has been moved from.
  return listeners_.back().id;
}

bool EventListeners::remove(std::string_view event, std::uint32_t id, std::string_view page_label) {
  std::lock_guard lock(mutex_);
  // The id, event and page label must all agree, so a page cannot remove another page's listener
  // by its id. erase_if's count tells whether one went.
  return std::erase_if(listeners_, [&](const Listener& l) {
           return l.id == id && l.event == event && l.page_label == page_label;
         }) > 0;
}

void EventListeners::drop_page(std::string_view page_label) {
  std::lock_guard lock(mutex_);
  // Matches on the page label alone, whatever the listener's event or target.
  std::erase_if(listeners_, [&](const Listener& l) { return l.page_label == page_label; });
}

std::vector<Listener> EventListeners::all_of(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<Listener> out;
  // Copies keep registration order, so recipients come back in the order they were added.
  std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(out),
               [&](const Listener& l) { return l.event == event; });
  return out;
}

std::vector<Listener> EventListeners::matching(std::string_view event,
                                               const EventTarget& target) const {
  std::lock_guard lock(mutex_);
  std::vector<Listener> out;
  std::copy_if(
      listeners_.begin(), listeners_.end(), std::back_inserter(out),
      [&](const Listener& l) { return l.event == event && target_matches(l.target, target); });
  return out;
}

std::vector<Listener> EventListeners::in_window(std::string_view event,
                                                std::string_view window_label) const {
  std::lock_guard lock(mutex_);
  std::vector<Listener> out;
  std::copy_if(
      listeners_.begin(), listeners_.end(), std::back_inserter(out),
      [&](const Listener& l) { return l.event == event && l.window_label == window_label; });
  return out;
}

std::size_t EventListeners::size() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

std::string delivery_script(const Listener& listener, const json& payload) {
  const json event = {{"event", listener.event}, {"id", listener.id}, {"payload", payload}};
  // The payload is wrapped with the event name and listener id, and dumped compactly, with invalid
  // UTF-8 replaced rather than thrown on. With handler 7, event "a" and id 3, the call reads
  // runCallback(7, {"event":"a","id":3,"payload":...}).
  return bridge::for_document(listener.document,
                              "window[" + json_quote(names::kBridgeObject) + "].runCallback(" +
                                  std::to_string(listener.handler) + ", " +
                                  event.dump(-1, ' ', false, json::error_handler_t::replace) + ")");
}

}  // namespace morva::services
