/*
 * Checks choose_rendering's outcomes for the facts found on the machine, and is_gpu_device's test
 * of device paths. Each case pairs GraphicsFacts with the three Rendering flags expected. A flag
 * the user has already chosen is left unset, so the user's own setting stands.
 */
#include "platform/rendering.hpp"

#include <gtest/gtest.h>

namespace morva::platform {
namespace {

// Without a GPU device both software flags are set, minus those the user chose. An NVIDIA driver
// sets no_dmabuf_pages even when its device nodes are missing, unless the user chose the DMA-BUF
// renderer. That choice alone, without NVIDIA, changes nothing.
TEST(Rendering, EachChoiceFollowsTheMachineUnlessTheUserMadeIt) {
  struct Case {
    const char* what;
    GraphicsFacts facts;
    Rendering rendering;
  };
  const Case cases[] = {
      {"a graphics device: the toolkit's and the engine's own choices", {.gpu_device = true}, {}},
      {"a device, and the user's choices",
       {.gpu_device = true, .renderer_chosen = true, .page_painting_chosen = true},
       {}},
      {"no device: software throughout",
       {.gpu_device = false},
       {.cairo_window = true, .cpu_painted_pages = true}},
      {"no device, the user's renderer stays; pages are still painted without GL",
       {.gpu_device = false, .renderer_chosen = true},
       {.cpu_painted_pages = true}},
      {"no device, the user's way of painting pages stays",
       {.gpu_device = false, .page_painting_chosen = true},
       {.cairo_window = true}},
      {"NVIDIA's driver: pages without DMA-BUFs",
       {.gpu_device = true, .nvidia_driver = true},
       {.no_dmabuf_pages = true}},
      {"NVIDIA's driver, the user's DMA-BUF choice stays",
       {.gpu_device = true, .nvidia_driver = true, .dmabuf_renderer_chosen = true},
       {}},
      {"NVIDIA's module loaded without its device nodes: software, and no DMA-BUFs",
       {.gpu_device = false, .nvidia_driver = true},
       {.cairo_window = true, .cpu_painted_pages = true, .no_dmabuf_pages = true}},
      {"NVIDIA's driver with every other choice the user's",
       {.gpu_device = false,
        .renderer_chosen = true,
        .page_painting_chosen = true,
        .nvidia_driver = true},
       {.no_dmabuf_pages = true}},
      {"the DMA-BUF choice alone, without NVIDIA, changes nothing",
       {.gpu_device = true, .dmabuf_renderer_chosen = true},
       {}},
  };
  // Only the three flags are compared, and the traced case text names the failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rendering r = choose_rendering(c.facts);
    EXPECT_EQ(r.cairo_window, c.rendering.cairo_window);
    EXPECT_EQ(r.cpu_painted_pages, c.rendering.cpu_painted_pages);
    EXPECT_EQ(r.no_dmabuf_pages, c.rendering.no_dmabuf_pages);
  }
}

TEST(Rendering, OnlyRenderNodesAndVendorGpuNodesCountAsGraphicsDevices) {
  // Numbered render nodes under /dev/dri and numbered /dev/nvidia nodes count.
  for (const char* yes : {"/dev/dri/renderD128", "/dev/dri/renderD129", "/dev/nvidia0"}) {
    EXPECT_TRUE(is_gpu_device(yes)) << yes;
  }
  // Card nodes, NVIDIA control and uvm nodes, an empty or non-numeric suffix, the same name under
  // another directory, and the empty string do not.
  for (const char* no :
       {"/dev/dri/card0", "/dev/dri/renderD", "/dev/dri/renderDx", "/dev/nvidiactl",
        "/dev/nvidia-uvm", "/dev/nvidia", "/dev/null", "/tmp/dev/dri/renderD128", ""}) {
    EXPECT_FALSE(is_gpu_device(no)) << no;
  }
}

}  // namespace
}  // namespace morva::platform
