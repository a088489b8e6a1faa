#include "platform/gtk/renderer_choice.hpp"

#include <glib.h>

#include <string>

#include "base/process.hpp"
#include "platform/rendering.hpp"

namespace morva::platform::gtk {
namespace {

constexpr const char* kPagePaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
constexpr const char* kDmabufVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

bool has_gpu_device() {
  bool gpu = false;
  for (const char* folder : {"/dev/dri", "/dev"}) {
    GDir* dir = g_dir_open(folder, 0, nullptr);
    if (dir == nullptr) continue;
    while (const char* name = g_dir_read_name(dir)) {
      gpu = gpu || is_gpu_device(std::string(folder) + "/" + name);
    }
    g_dir_close(dir);
  }
  return gpu;
}

// Sets `variable` for Morva and the engine's processes, which inherit Morva's environment; the
// programs Morva starts (a browser for a link) make their own choice.
void set_for_morva_only(const char* variable, const char* value) {
  g_setenv(variable, value, TRUE);
  process::keep_from_programs(variable);
}

}  // namespace

void draw_for_this_machine() {
  const Rendering rendering =
      choose_rendering({.gpu_device = has_gpu_device(),
                        .renderer_chosen = g_getenv("GSK_RENDERER") != nullptr,
                        .page_painting_chosen = g_getenv(kPagePaintingVariable) != nullptr,
                        .nvidia_driver = g_file_test("/sys/module/nvidia", G_FILE_TEST_IS_DIR) ||
                                         g_file_test("/proc/driver/nvidia", G_FILE_TEST_IS_DIR),
                        .dmabuf_renderer_chosen = g_getenv(kDmabufVariable) != nullptr});
  if (rendering.cairo_window) set_for_morva_only("GSK_RENDERER", "cairo");
  // Read by each page's process.
  if (rendering.cpu_painted_pages) set_for_morva_only(kPagePaintingVariable, "1");
  // Read by the engine before its first view, and by each page's process.
  if (rendering.no_dmabuf_pages) set_for_morva_only(kDmabufVariable, "1");
}

}  // namespace morva::platform::gtk
