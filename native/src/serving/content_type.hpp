#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morva::serving {

// The type a file's leading bytes announce: HTML, XML declarations, "#!" scripts and the common
// binary signatures. nullopt when no signature matches.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

// The type for the text after the last "." of `name` (all of it without a "."); anything not in
// the table is served as HTML.
std::string_view content_type_for_suffix(std::string_view name);

// The Content-Type of an answer: SVG by name, then what the bytes announce unless that is plain
// text, then the name's suffix. `name` is the requested name, not the key that was found.
std::string_view content_type(std::span<const std::uint8_t> bytes, std::string_view name);

}  // namespace morva::serving
