#include "bridge/invoke_key.hpp"

#include <array>

#include "bridge/z85.hpp"

namespace morva {

std::expected<std::string, std::string> make_invoke_key(const RandomSource& source) {
  std::array<std::uint8_t, 16> bytes{};
  if (auto drawn = source(bytes); !drawn) {
    return std::unexpected("failed to draw the invoke key from the random source: " +
                           drawn.error());
  }
  return *z85_encode(bytes);
}

}  // namespace morva
