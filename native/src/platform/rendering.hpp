#pragma once

#include <string_view>

// How the window and its pages draw, chosen by what the machine has. Without a graphics device,
// GL is Mesa's software rasteriser: drawing through it costs tens of MiB (GL contexts and their
// buffers in the app and in the page's process) and is no faster than drawing in software.
//
// Pages keep WebKit's GL compositing even then. Without it WebKit draws a page into a backing
// store that the window waits for, up to half a second, whenever the page's process is new: the
// move from the start page to the chat page stalled the window that long at every start. Painting
// the page's contents with the processor instead of through GL keeps most of the saving.
namespace morva::platform {

struct GraphicsFacts {
  // A device node the GL drivers render through (see is_gpu_device) exists.
  bool gpu_device = false;
  // The user named GTK's renderer (GSK_RENDERER): the choice is theirs.
  bool renderer_chosen = false;
  // The user said how WebKit paints pages (WEBKIT_SKIA_ENABLE_CPU_RENDERING): theirs too.
  bool page_painting_chosen = false;
  // NVIDIA's proprietary kernel module is loaded (/sys/module/nvidia, /proc/driver/nvidia).
  bool nvidia_driver = false;
  // The user said whether WebKit hands pages over as DMA-BUFs (WEBKIT_DISABLE_DMABUF_RENDERER,
  // whatever its value).
  bool dmabuf_renderer_chosen = false;
};

struct Rendering {
  // GTK draws the window with cairo instead of GL.
  bool cairo_window = false;
  // WebKit paints page contents with the processor (it still composites them).
  bool cpu_painted_pages = false;
  // WebKit hands pages to the window without DMA-BUFs. With NVIDIA's proprietary driver that
  // renderer leaves the window blank (or crashes the page's process) on many driver and
  // compositor versions; the shared-memory path always shows the page.
  bool no_dmabuf_pages = false;
};

Rendering choose_rendering(const GraphicsFacts& facts);

// Whether a device path is one a GL driver renders through: a DRM render node
// (/dev/dri/renderD128) or a vendor's own GPU node (/dev/nvidia0). Display-only nodes
// (/dev/dri/card0, which a framebuffer without 3D also has) and control nodes do not count.
bool is_gpu_device(std::string_view path);

}  // namespace morva::platform
