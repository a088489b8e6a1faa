#include "bridge/invoke_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "bridge/z85.hpp"

namespace morva {

std::expected<void, std::string> system_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("getrandom failed: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::string, std::string> make_invoke_key(const RandomSource& source) {
  std::array<std::uint8_t, 16> bytes{};
  if (auto drawn = source(bytes); !drawn) {
    return std::unexpected("failed to draw the invoke key from the random source: " +
                           drawn.error());
  }
  return *z85_encode(bytes);
}

}  // namespace morva
