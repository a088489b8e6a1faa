#include "platform/rendering.hpp"

#include <gtest/gtest.h>

namespace morva::platform {
namespace {

TEST(Rendering, SoftwareOnlyMachinesDrawInSoftwareUnlessTheUserNamedARenderer) {
  struct Case {
    GraphicsFacts facts;
    bool cairo_window;
    bool accelerated_pages;
  };
  const Case cases[] = {
      {{.gpu_device = true, .renderer_chosen = false}, false, true},
      {{.gpu_device = true, .renderer_chosen = true}, false, true},
      {{.gpu_device = false, .renderer_chosen = false}, true, false},
      // The user's renderer stays; the pages still draw without GL, which has no device to use.
      {{.gpu_device = false, .renderer_chosen = true}, false, false},
      // A Wayland session keeps GTK's renderer; the pages still draw without GL.
      {{.gpu_device = false, .renderer_chosen = false, .wayland = true}, false, false},
      {{.gpu_device = true, .renderer_chosen = false, .wayland = true}, false, true},
  };
  for (const auto& c : cases) {
    const Rendering r = choose_rendering(c.facts);
    EXPECT_EQ(r.cairo_window, c.cairo_window) << c.facts.gpu_device << c.facts.renderer_chosen;
    EXPECT_EQ(r.accelerated_pages, c.accelerated_pages)
        << c.facts.gpu_device << c.facts.renderer_chosen;
  }
}

TEST(Rendering, WaylandIsUsedWhenACompositorIsNamedAndTheBackendAllowsIt) {
  struct Case {
    const char* wayland_display;
    const char* gdk_backend;
    bool wayland;
  };
  const Case cases[] = {
      {nullptr, nullptr, false},   {"", nullptr, false},        {"wayland-0", nullptr, true},
      {"wayland-0", "", true},     {"wayland-0", "x11", false}, {"wayland-0", "wayland,x11", true},
      {nullptr, "wayland", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uses_wayland(c.wayland_display, c.gdk_backend), c.wayland)
        << (c.wayland_display ? c.wayland_display : "null") << " "
        << (c.gdk_backend ? c.gdk_backend : "null");
  }
}

TEST(Rendering, OnlyRenderNodesAndVendorGpuNodesCountAsGraphicsDevices) {
  for (const char* yes : {"/dev/dri/renderD128", "/dev/dri/renderD129", "/dev/nvidia0"}) {
    EXPECT_TRUE(is_gpu_device(yes)) << yes;
  }
  for (const char* no :
       {"/dev/dri/card0", "/dev/dri/renderD", "/dev/dri/renderDx", "/dev/nvidiactl",
        "/dev/nvidia-uvm", "/dev/nvidia", "/dev/null", "/tmp/dev/dri/renderD128", ""}) {
    EXPECT_FALSE(is_gpu_device(no)) << no;
  }
}

}  // namespace
}  // namespace morva::platform
