#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text helpers the loading screen's readers of the start page's markup and style sheets share.
namespace morva::webview::loading {

bool is_space(char c);

std::string_view trimmed(std::string_view text);

// Whether `text` has `prefix` (lower case) at `at`, in any case.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix);

// Whether text[i] belongs to a quoted string (its quotes included), keeping `quote` (the open
// quote's character, or 0) up to date; an escaped character is stepped over with its backslash.
bool step_over_quotes(std::string_view text, std::size_t& i, char& quote);

// Splits at `separator` outside quotes and brackets.
std::vector<std::string_view> split_top_level(std::string_view text, char separator);

// Whitespace runs become one space, as a paragraph shows its text.
std::string collapse_spaces(std::string_view text);

}  // namespace morva::webview::loading
