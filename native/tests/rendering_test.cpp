#include "platform/rendering.hpp"

#include <gtest/gtest.h>

namespace morva::platform {
namespace {

TEST(Rendering, SoftwareOnlyMachinesDrawInSoftwareUnlessTheUserNamedARenderer) {
  struct Case {
    GraphicsFacts facts;
    bool cairo_window;
    bool cpu_painted_pages;
  };
  const Case cases[] = {
      {{.gpu_device = true}, false, false},
      {{.gpu_device = true, .renderer_chosen = true, .page_painting_chosen = true}, false, false},
      {{.gpu_device = false}, true, true},
      // The user's renderer stays; the pages are still painted without GL, which has no device.
      {{.gpu_device = false, .renderer_chosen = true}, false, true},
      // The user's way of painting pages stays.
      {{.gpu_device = false, .page_painting_chosen = true}, true, false},
  };
  for (const auto& c : cases) {
    const Rendering r = choose_rendering(c.facts);
    EXPECT_EQ(r.cairo_window, c.cairo_window) << c.facts.gpu_device << c.facts.renderer_chosen;
    EXPECT_EQ(r.cpu_painted_pages, c.cpu_painted_pages)
        << c.facts.gpu_device << c.facts.renderer_chosen << c.facts.page_painting_chosen;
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
