/*
 * Decodes image bytes into a tightly packed four-channel RGBA buffer with gdk-pixbuf's loader. A
 * size-prepared handler sees the image's dimensions before any pixels are allocated and, for a
 * side over the limit or of no size, tells the loader to stop. decode_image feeds the bytes in
 * pieces, closes the loader, turns a refused size or a loader error into a message, and copies the
 * first frame row by row into the result.
 */
#include "platform/gtk/image_decoder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// Shared between decode_image and the size-prepared handler; it lives on decode_image's stack,
// which outlasts every write and the close.
struct SizeCheck {
  std::uint32_t max_side;
  int width = 0;
  int height = 0;
  bool too_large = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, SizeCheck* check) {
  check->width = width;
  check->height = height;
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > check->max_side ||
      static_cast<std::uint32_t>(height) > check->max_side) {
    // A zero or negative size is refused as well, but it is not reported as too large; the
    // loader's own error then describes it.
    check->too_large = width > 0 && height > 0;
    // A size of nothing makes the loader give up before it allocates the pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

std::string message_of(const GError* error, const char* fallback) {
  return error != nullptr && error->message != nullptr ? error->message : fallback;
}

}  // namespace

std::expected<RgbaImage, std::string> decode_image(const Bytes& encoded, std::uint32_t max_side) {
  Owned<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  SizeCheck check{max_side};
  connect<on_size_prepared>(loader.get(), "size-prepared", &check);

  g_autoptr(GError) error = nullptr;
  // In pieces, so that a refused size stops the work early.
  constexpr std::size_t kPiece = 64 * 1024;
  bool written = true;
  // The loop stops at the first failed write or refused size; empty input writes nothing, and the
  // close then reports it.
  for (std::size_t at = 0; at < encoded.size() && written && !check.too_large; at += kPiece) {
    const std::size_t n = std::min(kPiece, encoded.size() - at);
    written = gdk_pixbuf_loader_write(loader.get(), encoded.data() + at, n, &error);
  }
  g_autoptr(GError) close_error = nullptr;
  // After a failed write the error is already in `error`, so the close's own error is not
  // collected.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &close_error : nullptr);
  // A refused size is checked first: the writes or the close may also have failed because of it,
  // and that failure message would say less.
  if (check.too_large) {
    return std::unexpected("the image is " + std::to_string(check.width) + " × " +
                           std::to_string(check.height) + " pixels; at most " +
                           std::to_string(max_side) + " on each side are allowed");
  }
  if (!written || !closed) {
    return std::unexpected("the image could not be decoded: " +
                           message_of(written ? close_error : error, "unknown image format"));
  }

  GdkPixbuf* frame = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (frame == nullptr) {
    return std::unexpected(std::string("the image could not be decoded: no picture in it"));
  }
  // Always four channels, alpha not premultiplied (gdk-pixbuf's own layout).
  Owned<GdkPixbuf> rgba(gdk_pixbuf_get_has_alpha(frame) && gdk_pixbuf_get_n_channels(frame) == 4
                            ? GDK_PIXBUF(g_object_ref(frame))
                            : gdk_pixbuf_add_alpha(frame, FALSE, 0, 0, 0));
  // Converting a frame that has no alpha allocates a new pixbuf with opaque alpha; that allocation
  // can return nullptr.
  if (rgba == nullptr) return std::unexpected(std::string("the image could not be converted"));

  RgbaImage out;
  out.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
  out.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
  // The rowstride may be larger than width × 4 because of padding at each row's end. Rows are
  // copied one at a time, and only their pixel bytes, so the output has no padding: a 3-pixel-wide
  // image gives 12 bytes per row, whatever the stride.
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
  const std::size_t row = std::size_t{out.width} * 4;
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  out.rgba.resize(row * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::memcpy(out.rgba.data() + y * row, pixels + y * stride, row);
  }
  return out;
}

}  // namespace morva::platform::gtk
