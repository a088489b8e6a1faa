/*
 * Turns the machine's graphics facts into rendering choices, and recognises GPU device paths as a
 * fixed prefix followed only by digits.
 */
#include "platform/rendering.hpp"

#include <cctype>

namespace morva::platform {
namespace {

bool digits_after(std::string_view path, std::string_view prefix) {
  // A bare prefix with no number is rejected, and /dev/nvidiactl fails on its letters.
  if (!path.starts_with(prefix) || path.size() == prefix.size()) return false;
  for (const char c : path.substr(prefix.size())) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

}  // namespace

Rendering choose_rendering(const GraphicsFacts& facts) {
  const bool no_dmabuf = facts.nvidia_driver && !facts.dmabuf_renderer_chosen;
  // With a GPU device, window and pages keep GL, and only the NVIDIA DMA-BUF choice still applies.
  if (facts.gpu_device) return {.no_dmabuf_pages = no_dmabuf};
  return {.cairo_window = !facts.renderer_chosen,
          .cpu_painted_pages = !facts.page_painting_chosen,
          .no_dmabuf_pages = no_dmabuf};
}

bool is_gpu_device(std::string_view path) {
  return digits_after(path, "/dev/dri/renderD") || digits_after(path, "/dev/nvidia");
}

}  // namespace morva::platform
