#pragma once

#include <string>
#include <string_view>

namespace morva::bridge {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart, the way browsers decode.
std::string utf8_lossy(std::string_view bytes);

bool is_utf8(std::string_view bytes);

}  // namespace morva::bridge
