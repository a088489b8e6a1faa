#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

namespace morva {

// Fills the buffer with cryptographically random bytes, or says why it could not.
using RandomSource = std::function<std::expected<void, std::string>(std::span<std::uint8_t>)>;

// The operating system's source: getrandom(2), retried on interruption and short reads.
std::expected<void, std::string> system_random(std::span<std::uint8_t> out);

}  // namespace morva
