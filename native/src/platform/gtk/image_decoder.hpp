#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "platform/platform.hpp"

namespace morva::platform::gtk {

// Decodes an image file's bytes with the system's gdk-pixbuf loaders (the first frame of an
// animation). Refuses an image wider or taller than `max_side` before its pixels are allocated.
// Safe on any thread.
std::expected<RgbaImage, std::string> decode_image(const Bytes& encoded, std::uint32_t max_side);

}  // namespace morva::platform::gtk
