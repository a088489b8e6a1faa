#pragma once

#include <string>

#include "base/bytes.hpp"

namespace morva {

// Standard base64 with padding (RFC 4648, section 4), as a page's atob() reads it.
std::string base64_encode(const Bytes& bytes);

}  // namespace morva
