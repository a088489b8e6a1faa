#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "calls/command_table.hpp"
#include "services/event_listeners.hpp"
#include "services/shell.hpp"

namespace morva::services {

// The event service: pages listen to named events and emit them to every page or to the page of
// one window. The shell's own events come through it too: drags over a window
// ("morva://drag-enter", "-over", "-drop", "-leave") and the user's request to close a window
// ("morva://close-requested"). A window whose page listens to the close request stays open until
// that page emits "morva://close-approved" to its own window.
class EventService final : public TableService {
 public:
  explicit EventService(Shell& shell);
  ~EventService() override;

  std::string_view name() const override { return "event"; }
  // Becomes the shell's close guard.
  std::expected<void, std::string> initialize(const nlohmann::json&) override;
  void on_event(const AppEvent& event) override;

  // The user asked to close the window. When a page of it listens to the close request, the
  // event goes to those listeners and the answer is true: the window stays open for now.
  bool hold_close(const std::string& window_label);

  const EventListeners& listeners() const { return listeners_; }

 private:
  Answer listen(const PageCall& call);
  Answer unlisten(const PageCall& call);
  Answer emit(const PageCall& call);
  Answer emit_to(const PageCall& call);
  Answer approve_close(const PageCall& call, const EventTarget& target);
  void deliver(const std::vector<Listener>& listeners, const nlohmann::json& payload);
  void forget_page(const std::string& page_label);

  Shell& shell_;
  EventListeners listeners_;
  std::mutex pending_mutex_;
  // Windows whose close the user asked for and a page holds back.
  std::set<std::string> pending_close_;
};

}  // namespace morva::services
