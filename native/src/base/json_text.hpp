#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace morva {

// Compact JSON for `value`, with every ill-formed UTF-8 sequence inside its strings replaced by
// U+FFFD. For texts that quote what a page sent, which need not be UTF-8: the reader still gets
// the text rather than an encoder's complaint.
std::string dump_lossy(const nlohmann::json& value);

// A JSON (and so JavaScript) string literal for `text`, bad bytes replaced as above.
std::string json_quote(std::string_view text);

}  // namespace morva
