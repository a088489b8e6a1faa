#include "platform/display.hpp"

namespace morva::platform {

std::string display_failure(const DisplayFacts& facts) {
  std::string text;
  if (!facts.wayland_display && !facts.x11_display) {
    text = "no display to open: neither WAYLAND_DISPLAY nor DISPLAY is set";
  } else {
    text = "cannot open the display";
    if (facts.wayland_display) text += " " + *facts.wayland_display + " (Wayland)";
    if (facts.wayland_display && facts.x11_display) text += " or";
    if (facts.x11_display) text += " " + *facts.x11_display + " (X11)";
  }
  // A backend the user chose can be the whole reason: GDK tries no other.
  if (facts.backend) text += "; GDK_BACKEND is " + *facts.backend;
  return text;
}

}  // namespace morva::platform
