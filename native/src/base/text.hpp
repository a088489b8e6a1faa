#pragma once

#include <string>
#include <string_view>

namespace morva {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart, the way browsers decode.
std::string utf8_lossy(std::string_view bytes);

bool is_utf8(std::string_view bytes);

// Replaces every "%" followed by two hex digits with the byte they name; any other "%" stays.
// The result may not be UTF-8: pass it through utf8_lossy where text is needed.
std::string percent_decode(std::string_view text);

}  // namespace morva
