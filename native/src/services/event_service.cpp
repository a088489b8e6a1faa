#include "services/event_service.hpp"

#include "calls/command_args.hpp"
#include "services/service_args.hpp"

namespace morva::services {
namespace {

using nlohmann::json;
using Answer = std::expected<json, std::string>;

std::expected<std::string, std::string> event_name(const Arguments& arguments,
                                                   std::string_view command) {
  auto name = args::required_string(arguments, command, "event");
  if (!name) return std::unexpected(name.error());
  if (auto ok = check_event_name(*name); !ok) return std::unexpected(ok.error());
  return *name;
}

// The payload, null when the page sent none.
json payload_of(const Arguments& arguments) {
  const auto* object = std::get_if<json>(&arguments);
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find("payload");
  return it == object->end() ? json(nullptr) : *it;
}

std::expected<EventTarget, std::string> target_of(const Arguments& arguments,
                                                  std::string_view command, bool required) {
  const auto* object = std::get_if<json>(&arguments);
  const bool present = object != nullptr && object->is_object() && object->contains("target");
  if (!present) {
    if (!required) return EventTarget::any();
    auto missing = args::find(arguments, command, "target");
    return std::unexpected(args::invalid_args(command, "target", missing.error()));
  }
  auto target = parse_event_target(object->at("target"), !required);
  if (!target) return std::unexpected(args::invalid_args(command, "target", target.error()));
  return *target;
}

}  // namespace

EventService::~EventService() { shell_.set_close_guard({}); }

std::expected<void, std::string> EventService::initialize(const json&) {
  shell_.set_close_guard([this](const std::string& label) { return hold_close(label); });
  return {};
}

Handled EventService::handle(PageCall& call) {
  Answer (EventService::*command)(const PageCall&) = nullptr;
  if (call.command == "listen") {
    command = &EventService::listen;
  } else if (call.command == "unlisten") {
    command = &EventService::unlisten;
  } else if (call.command == "emit") {
    command = &EventService::emit;
  } else if (call.command == "emit_to") {
    command = &EventService::emit_to;
  } else {
    return Handled::kNo;
  }
  auto answer = (this->*command)(call);
  call.reply->settle(answer);
  return Handled::kYes;
}

Answer EventService::listen(const PageCall& call) {
  auto event = event_name(call.arguments, call.command);
  if (!event) return std::unexpected(event.error());
  auto target = target_of(call.arguments, call.command, /*required=*/false);
  if (!target) return std::unexpected(target.error());
  auto handler = required_u32(call.arguments, call.command, "handler");
  if (!handler) return std::unexpected(handler.error());
  return listeners_.add({.id = 0,
                         .event = *event,
                         .target = *target,
                         .page_label = call.webview_label,
                         .window_label = call.window_label,
                         .document = call.document,
                         .handler = *handler});
}

Answer EventService::unlisten(const PageCall& call) {
  auto event = event_name(call.arguments, call.command);
  if (!event) return std::unexpected(event.error());
  auto id = required_u32(call.arguments, call.command, "eventId");
  if (!id) return std::unexpected(id.error());
  // Only the page's own listeners; one already gone is no failure (a `once` listener may be
  // taken back twice).
  listeners_.remove(*event, *id, call.webview_label);
  return nullptr;
}

Answer EventService::emit(const PageCall& call) {
  auto event = event_name(call.arguments, call.command);
  if (!event) return std::unexpected(event.error());
  deliver(listeners_.all_of(*event), payload_of(call.arguments));
  return nullptr;
}

Answer EventService::emit_to(const PageCall& call) {
  auto target = target_of(call.arguments, call.command, /*required=*/true);
  if (!target) return std::unexpected(target.error());
  auto event = event_name(call.arguments, call.command);
  if (!event) return std::unexpected(event.error());
  if (*event == kCloseApprovedEvent) return approve_close(call, *target);
  deliver(listeners_.matching(*event, *target), payload_of(call.arguments));
  return nullptr;
}

Answer EventService::approve_close(const PageCall& call, const EventTarget& target) {
  if (target.kind != EventTarget::Kind::kLabel || target.label != call.window_label) {
    return std::unexpected(std::string(kCloseApprovedEvent) +
                           " must be sent to the page's own window");
  }
  {
    // Only a close the user asked for: this is no way for a page to close its window at will.
    std::lock_guard lock(pending_mutex_);
    if (pending_close_.erase(target.label) == 0) {
      return std::unexpected("window `" + target.label +
                             "` has no close request waiting for approval");
    }
  }
  shell_.close_window(target.label);
  return nullptr;
}

bool EventService::hold_close(const std::string& window_label) {
  auto listening = listeners_.in_window(kCloseRequestedEvent, window_label);
  if (listening.empty()) return false;
  {
    std::lock_guard lock(pending_mutex_);
    pending_close_.insert(window_label);
  }
  deliver(listening, nullptr);
  return true;
}

void EventService::deliver(const std::vector<Listener>& listeners, const json& payload) {
  for (const auto& listener : listeners) {
    auto script = delivery_script(listener, payload);
    if (script.empty()) continue;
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
    deliver(listeners_.matching(drag->name, EventTarget::labelled(drag->label)), drag->payload);
  } else if (const auto* loaded = std::get_if<event::PageLoaded>(&event)) {
    forget_page(loaded->label);
  } else if (const auto* gone = std::get_if<event::WindowDestroyed>(&event)) {
    forget_page(gone->label);
  }
}

}  // namespace morva::services
