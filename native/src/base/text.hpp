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

// ASCII letters in lower or upper case, every other byte as it is. Locale-free: the names they
// serve (schemes, media types, key names, locale names) are ASCII whatever the user's locale,
// and the C library's case mapping would follow that locale.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace morva
