/*
 * Draws 16 bytes from the random source and returns their Z85 text, or the source's failure with a
 * prefix.
 */
#include "bridge/invoke_key.hpp"

#include <array>

#include "base/try.hpp"
#include "bridge/z85.hpp"

namespace morva {

std::expected<std::string, std::string> make_invoke_key(const RandomSource& source) {
  std::array<std::uint8_t, 16> bytes{};
  MORVA_TRY(transform_error(source(bytes),
                            with_prefix("failed to draw the invoke key from the random source: ")));
  return *z85_encode(bytes);
}

}  // namespace morva
