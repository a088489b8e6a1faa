#include <array>

#include "manifest/app_manifest.hpp"

namespace morva {

// Replaced by the icon decoded at build time.
WindowIcon default_window_icon() {
  static constexpr std::array<std::uint8_t, 32 * 32 * 4> kPixels{};
  return WindowIcon{kPixels, 32, 32};
}

}  // namespace morva
