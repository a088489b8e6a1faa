#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// The host side of page event listeners: who listens to what, and how an event reaches them.
namespace morva::services {

// Morva's own events, raised by the shell for the window they name.
inline constexpr std::string_view kCloseRequestedEvent = "morva://close-requested";
// Emitted by a page (to its own window) to let a held-back close go ahead.
inline constexpr std::string_view kCloseApprovedEvent = "morva://close-approved";

// Letters, digits, "-", "/", ":" and "_", at least one.
bool is_valid_event_name(std::string_view name);
std::expected<void, std::string> check_event_name(std::string_view name);

// Whom a listener listens for, or whom an event is sent to: everyone, or the window and web view
// of one label. Every window here has exactly one web view, under the window's label, so the
// window, web view and webview-window kinds all name that pair.
struct EventTarget {
  enum class Kind { kAny, kLabel };
  Kind kind = Kind::kAny;
  std::string label;

  static EventTarget any() { return {}; }
  static EventTarget labelled(std::string label) { return {Kind::kLabel, std::move(label)}; }
  bool operator==(const EventTarget&) const = default;
};

// A target as pages send it: a label text; or {kind, label} with kind "Any" (no label),
// "AnyLabel", "Window", "Webview" or "WebviewWindow". Null is "Any" when `null_is_any`.
std::expected<EventTarget, std::string> parse_event_target(const nlohmann::json& value,
                                                           bool null_is_any);

// Whether a listener for `listening` hears an event sent to `sent`: an "Any" on either side
// matches everything, two labels match when they are equal.
bool target_matches(const EventTarget& listening, const EventTarget& sent);

struct Listener {
  std::uint32_t id = 0;
  std::string event;
  EventTarget target;
  std::string page_label;
  std::string window_label;
  // The document that listens (its id), and the callback there that receives the event.
  std::string document;
  std::uint32_t handler = 0;
  bool operator==(const Listener&) const = default;
};

class EventListeners {
 public:
  // Keeps the listener; its id (never reused) is what `listen` answers.
  std::uint32_t add(Listener listener);
  // Removes the page's listener with that id and event; false when it has none.
  bool remove(std::string_view event, std::uint32_t id, std::string_view page_label);
  // Forgets every listener of the page (it loaded another document or closed).
  void drop_page(std::string_view page_label);

  // Listeners of `event`, for an event sent to everyone.
  std::vector<Listener> all_of(std::string_view event) const;
  // Listeners of `event` that hear an event sent to `target`.
  std::vector<Listener> matching(std::string_view event, const EventTarget& target) const;
  // Listeners of `event` in the pages of one window.
  std::vector<Listener> in_window(std::string_view event, std::string_view window_label) const;

  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

// The script that hands the event to the listener's callback in its document; empty when the
// listener named no document, so that there is nothing to send.
std::string delivery_script(const Listener& listener, const nlohmann::json& payload);

}  // namespace morva::services
