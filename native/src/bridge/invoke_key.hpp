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

// The per-run secret every page call must present: 16 random bytes, Z85-encoded to 20
// characters.
std::expected<std::string, std::string> make_invoke_key(const RandomSource& source);

}  // namespace morva
