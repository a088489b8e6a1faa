#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace morva {

// A shell-style wildcard pattern, matched against a whole text, letter case significant:
//   *      any run of characters, the empty run and "/" included
//   ?      any one character
//   [set]  one character of the set; ranges as "a-z"; "!" right after "[" negates; a "]" right
//          after "[" (or "[!") is a member, and so is a "-" at either end of the set
//   **     like *, allowed only as a whole "/"-separated component (or at an end); "**/" also
//          matches no component at all
// Anything else matches itself. There is no escape character: "[*]" matches a literal "*".
// Characters are Unicode code points; a byte that is not part of valid UTF-8 is a character of
// its own, so such texts still compare exactly.
class Glob {
 public:
  // Fails for "**" inside a component, three or more "*" in a row, or an unclosed "[".
  static std::expected<Glob, std::string> parse(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

  bool operator==(const Glob& other) const { return pattern_ == other.pattern_; }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind { kLiteral, kAnyOne, kClass, kAnyRun, kAnyDirs };
    explicit Token(Kind k, char32_t c = 0) : kind(k), literal(c) {}
    Kind kind;
    char32_t literal;
    bool negated = false;
    std::vector<Range> ranges;
  };

  Glob(std::string pattern, std::vector<Token> tokens)
      : pattern_(std::move(pattern)), tokens_(std::move(tokens)) {}

  static bool matches_one(const Token& token, char32_t c);

  std::string pattern_;
  std::vector<Token> tokens_;
};

}  // namespace morva
