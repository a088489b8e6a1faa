#pragma once

#include <expected>
#include <string>

#include "base/random.hpp"

namespace morva {

// The per-run secret every page call must present: 16 random bytes, Z85-encoded to 20
// characters.
std::expected<std::string, std::string> make_invoke_key(const RandomSource& source);

}  // namespace morva
