/*
 * Checks the message display_failure builds from DisplayFacts when no display opens. It names each
 * of the Wayland and X11 displays that was set, or says that neither variable was, and appends the
 * GDK_BACKEND value whenever one is set.
 */
#include "platform/display.hpp"

#include <gtest/gtest.h>

namespace morva::platform {
namespace {

TEST(Display, TheFailureNamesWhatWasTried) {
  struct Case {
    DisplayFacts facts;
    std::string text;
  };
  const Case cases[] = {
      {{}, "no display to open: neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {{.x11_display = ":99"}, "cannot open the display :99 (X11)"},
      {{.wayland_display = "wayland-1"}, "cannot open the display wayland-1 (Wayland)"},
      {{.wayland_display = "wayland-0", .x11_display = ":0"},
       "cannot open the display wayland-0 (Wayland) or :0 (X11)"},
      {{.x11_display = ":0", .backend = "wayland"},
       "cannot open the display :0 (X11); GDK_BACKEND is wayland"},
      {{.backend = "x11"},
       "no display to open: neither WAYLAND_DISPLAY nor DISPLAY is set; GDK_BACKEND is x11"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_failure(c.facts), c.text);
}

}  // namespace
}  // namespace morva::platform
