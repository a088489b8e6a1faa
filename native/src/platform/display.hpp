#pragma once

#include <optional>
#include <string>

// What start-up says when the toolkit finds no display to open, before the toolkit's own
// initialisation would end the program with its own message and status.
namespace morva::platform {

// The session's display variables, each absent when unset or empty.
struct DisplayFacts {
  std::optional<std::string> wayland_display = std::nullopt;  // WAYLAND_DISPLAY
  std::optional<std::string> x11_display = std::nullopt;      // DISPLAY
  // GDK_BACKEND: the user's choice of display kind.
  std::optional<std::string> backend = std::nullopt;
};

// The cause, in words, of a failure to open any display.
std::string display_failure(const DisplayFacts& facts);

}  // namespace morva::platform
