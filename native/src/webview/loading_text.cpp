/*
 * Small text scanners shared by the loading screen's readers of markup and style sheets:
 * whitespace tests and trimming, prefix matching that ignores case, and splitting that uses
 * step_over_quotes to pass over quoted strings and bracketed groups.
 */
#include "webview/loading_text.hpp"

#include "base/text.hpp"

namespace morva::webview::loading {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  // When `at` is past the end, the unsigned subtraction wraps to a large number, so the second
  // test is the one that returns false there.
  if (text.size() - at < prefix.size() || at > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

bool step_over_quotes(std::string_view text, std::size_t& i, char& quote) {
  const char c = text[i];
  if (quote != 0) {
    if (c == '\\') {
      // Skipping the escaped character here makes the caller's next ++i land after it, so an
      // escaped quote never closes the string.
      ++i;
    } else if (c == quote) {
      quote = 0;
    }
    return true;
  }
  if (c == '"' || c == '\'') {
    quote = c;
    return true;
  }
  return false;
}

std::vector<std::string_view> split_top_level(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (step_over_quotes(text, i, quote)) continue;
    const char c = text[i];
    if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    } else if (c == separator && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last part is always pushed, so "a,,b" gives "a", "" and "b", and empty text gives one
  // empty part.
  parts.push_back(text.substr(start));
  return parts;
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : trimmed(text)) {
    if (is_space(c)) {
      space = true;
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

}  // namespace morva::webview::loading
