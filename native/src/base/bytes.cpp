/*
 * Header lookup that ignores case: names are compared byte by byte after ASCII folding, and the
 * first match in list order wins, so a later duplicate is never returned.
 */
#include "base/bytes.hpp"

#include "base/text.hpp"

namespace morva {

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equals_ascii_ci(key, name)) return &value;
  }
  return nullptr;
}

}  // namespace morva
