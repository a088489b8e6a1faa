#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morva {

// Owned bytes: a request or response body, a reply's raw payload.
using Bytes = std::vector<std::uint8_t>;

// A header as it came or goes over the wire; names keep the case they were written in.
using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

// ASCII-only case folding comparison, as HTTP header names, URL schemes and host names compare.
bool equals_ascii_ci(std::string_view a, std::string_view b);

// The value of the first header named `name` (compared case-insensitively), or nullptr.
const std::string* find_header(const Headers& headers, std::string_view name);

inline Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace morva
