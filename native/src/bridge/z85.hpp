#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morva {

// Z85 (ZeroMQ base-85): each 4-byte group, read big-endian, becomes 5 characters, most
// significant first. The input length must be a multiple of 4.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);
// The inverse; nullopt for a length that is not a multiple of 5 or a character outside the
// alphabet.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace morva
