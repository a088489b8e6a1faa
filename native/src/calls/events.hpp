#pragma once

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
struct ExitRequested {};
struct Exit {};
}  // namespace event

using AppEvent = std::variant<event::Ready, event::WindowCreated, event::WindowCloseRequested,
                              event::WindowDestroyed, event::ExitRequested, event::Exit>;

}  // namespace morva
