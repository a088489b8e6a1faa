/*
 * Routes page event calls and the shell's close requests. listen stores a listener in the shared
 * EventListeners store, keyed by event, target, page and window. emit, emit_to and shell events
 * look listeners up there, and deliver runs one script per listener in that listener's page.
 * initialize installs hold_close as the shell's close guard, and the destructor replaces it with
 * an empty guard. A held close waits in pending_close_, guarded by pending_mutex_, until the
 * window's own page emits the close-approved event to itself, and page loads or window destruction
 * clear the page's listeners and any held close.
 */
#include "services/event_service.hpp"

#include <functional>

#include "base/try.hpp"
#include "calls/command_args.hpp"
#include "services/service_args.hpp"

namespace morva::services {
namespace {

using nlohmann::json;

// Reads the required `event` string and then passes it through check_event_name; either error goes
// straight back to the caller's MORVA_TRY.
std::expected<std::string, std::string> event_name(const Arguments& arguments,
                                                   std::string_view command) {
  std::string name = MORVA_TRY(args::required_string(arguments, command, "event"));
  MORVA_TRY(check_event_name(name));
  return name;
}

// The payload, null when the page sent none.
json payload_of(const Arguments& arguments) {
  // Raw byte arguments and a JSON value that is not an object carry no payload, so both give null,
  // just as a missing key does.
  const auto* object = std::get_if<json>(&arguments);
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find("payload");
  return it == object->end() ? json(nullptr) : *it;
}

// With no `target`, listen (required false) gets EventTarget::any(), while emit_to (required true)
// gets the same missing-argument error args::required gives. A present value is parsed with
// `!required` as the second argument, and a parse error is reworded as an invalid `target`.
std::expected<EventTarget, std::string> target_of(const Arguments& arguments,
                                                  std::string_view command, bool required) {
  const auto* object = std::get_if<json>(&arguments);
  const bool present = object != nullptr && object->is_object() && object->contains("target");
  if (!present) {
    if (!required) return EventTarget::any();
    return std::unexpected(args::required(arguments, command, "target").error());
  }
  return transform_error(parse_event_target(object->at("target"), !required),
                         args::as_invalid(command, "target"));
}

}  // namespace

// The close guard's lambda captures this, so it is replaced by an empty guard before the service
// goes away.
EventService::~EventService() { shell_.set_close_guard({}); }

std::expected<void, std::string> EventService::initialize(const json&) {
  // From here on the shell asks hold_close before closing a window, and a true answer keeps the
  // window open.
  shell_.set_close_guard([this](const std::string& label) { return hold_close(label); });
  return {};
}

EventService::EventService(Shell& shell)
    : TableService({
          {"listen", std::bind_front(&EventService::listen, this)},
          {"unlisten", std::bind_front(&EventService::unlisten, this)},
          {"emit", std::bind_front(&EventService::emit, this)},
          {"emit_to", std::bind_front(&EventService::emit_to, this)},
      }),
      shell_(shell) {}

Answer EventService::listen(const PageCall& call) {
  std::string event = MORVA_TRY(event_name(call.arguments, call.command));
  EventTarget target = MORVA_TRY(target_of(call.arguments, call.command, /*required=*/false));
  const std::uint32_t handler = MORVA_TRY(required_u32(call.arguments, call.command, "handler"));
  // The id handed in is 0, and the page receives whatever listeners_.add answers.
  return listeners_.add({.id = 0,
                         .event = std::move(event),
                         .target = std::move(target),
                         .page_label = call.webview_label,
                         .window_label = call.window_label,
                         .document = call.document,
                         .handler = handler});
}

Answer EventService::unlisten(const PageCall& call) {
  const std::string event = MORVA_TRY(event_name(call.arguments, call.command));
  const std::uint32_t id = MORVA_TRY(required_u32(call.arguments, call.command, "eventId"));
  // Only the page's own listeners; one already gone is no failure (a `once` listener may be
  // taken back twice).
  listeners_.remove(event, id, call.webview_label);
  return nullptr;
}

Answer EventService::emit(const PageCall& call) {
  const std::string event = MORVA_TRY(event_name(call.arguments, call.command));
  // Listeners are looked up by event name alone, with no target filter.
  deliver(listeners_.all_of(event), payload_of(call.arguments));
  return nullptr;
}

Answer EventService::emit_to(const PageCall& call) {
  // The target is read before the event name, so a call missing both reports the missing target.
  const EventTarget target = MORVA_TRY(target_of(call.arguments, call.command, /*required=*/true));
  const std::string event = MORVA_TRY(event_name(call.arguments, call.command));
  // The close-approved event never reaches listeners; it is taken as the approval of a held close.
  if (event == kCloseApprovedEvent) return approve_close(call, target);
  deliver(listeners_.matching(event, target), payload_of(call.arguments));
  return nullptr;
}

Answer EventService::approve_close(const PageCall& call, const EventTarget& target) {
  // A page may approve only for its own window. A page in window "main" sending to label "main"
  // passes, while sending to any target or to another label fails.
  if (target.kind != EventTarget::Kind::kLabel || target.label != call.window_label) {
    return std::unexpected(std::string(kCloseApprovedEvent) +
                           " must be sent to the page's own window");
  }
  {
    // Only a close the user asked for: this is no way for a page to close its window at will.
    std::lock_guard lock(pending_mutex_);
    // erase answers 0 when no close is held for the window, so an approval with no request before
    // it, or a second approval, fails.
    if (pending_close_.erase(target.label) == 0) {
      return std::unexpected("window `" + target.label +
                             "` has no close request waiting for approval");
    }
  }
  // The shell closes the window after the lock has been released.
  shell_.close_window(target.label);
  return nullptr;
}

bool EventService::hold_close(const std::string& window_label) {
  // Only close-request listeners in this window count; with none the guard answers false and the
  // shell goes on closing.
  auto listening = listeners_.in_window(kCloseRequestedEvent, window_label);
  if (listening.empty()) return false;
  {
    std::lock_guard lock(pending_mutex_);
    // The entry exists before the listeners hear of the request, so their approval always finds
    // it.
    pending_close_.insert(window_label);
  }
  // The close request carries a null payload.
  deliver(listening, nullptr);
  return true;
}

void EventService::deliver(const std::vector<Listener>& listeners, const json& payload) {
  for (const auto& listener : listeners) {
    auto script = delivery_script(listener, payload);
    // An empty script means there is nothing to send to this listener.
    if (script.empty()) continue;
    // Listeners whose page can no longer be found are skipped without an error.
    if (auto page = shell_.find_page(listener.page_label)) page->evaluate_script(script);
  }
}

void EventService::forget_page(const std::string& page_label) {
  listeners_.drop_page(page_label);
  // Each window has one page, under the window's label: a held close waited for that page.
  std::lock_guard lock(pending_mutex_);
  pending_close_.erase(page_label);
}

void EventService::on_event(const AppEvent& event) {
  if (const auto* drag = std::get_if<event::WindowDragDrop>(&event)) {
    // Drag events go only to listeners matching the window the drag happened over, with the drag's
    // own payload.
    deliver(listeners_.matching(drag->name, EventTarget::labelled(drag->label)), drag->payload);
  } else if (const auto* loaded = std::get_if<event::PageLoaded>(&event)) {
    // A page that loads again loses the listeners and the held close of its earlier load.
    forget_page(loaded->label);
  } else if (const auto* gone = std::get_if<event::WindowDestroyed>(&event)) {
    forget_page(gone->label);
  }
}

}  // namespace morva::services
