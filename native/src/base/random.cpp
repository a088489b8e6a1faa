/*
 * Fills the span from the kernel with getrandom, looping because a call may return fewer bytes
 * than asked and retrying when a signal interrupts it; any other error returns its strerror text.
 */
#include "base/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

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

}  // namespace morva
