#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace morva {

// Events of the running application, offered to every service in registration order.
namespace event {
struct Ready {};
struct WindowCreated {
  std::string label;
};
struct WindowCloseRequested {
  std::string label;
};
struct WindowDestroyed {
  std::string label;
};
// Something was dragged over a window's web view; `name` and `payload` are what listening pages
// receive.
struct WindowDragDrop {
  std::string label;
  std::string name;
  nlohmann::json payload;
};
// A page committed a new document (a navigation or a reload): whatever the old document had
// registered with a service is gone with it.
struct PageLoaded {
  std::string label;
  std::string url;
};
struct ExitRequested {};
struct Exit {};
}  // namespace event

using AppEvent = std::variant<event::Ready, event::WindowCreated, event::WindowCloseRequested,
                              event::WindowDestroyed, event::WindowDragDrop, event::ExitRequested,
                              event::Exit, event::PageLoaded>;

}  // namespace morva
