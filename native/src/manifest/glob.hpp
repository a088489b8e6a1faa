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
//
// Paths are matched with PathRules instead: then no wildcard or set matches "/" (only "**"
// crosses components), ASCII letters match either case, and, when asked, a component that begins
// with "." is matched only by a literal "." so that "*" never reaches hidden files.
class Glob {
 public:
  struct PathRules {
    bool literal_leading_dot = true;
  };

  // Fails for "**" inside a component, three or more "*" in a row, or an unclosed "[".
  static std::expected<Glob, std::string> parse(std::string_view pattern);

  bool matches(std::string_view text) const;
  bool matches_path(std::string_view path, PathRules rules) const;
  const std::string& pattern() const { return pattern_; }

  bool operator==(const Glob& other) const { return pattern_ == other.pattern_; }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    // kAnyRun is "*" (and a "**" at an end in text mode); kAnyDeep is a "**" at the end, which
    // crosses "/" in path mode too; kAnyDirs is "**/".
    enum class Kind { kLiteral, kAnyOne, kClass, kAnyRun, kAnyDeep, kAnyDirs };
    explicit Token(Kind k, char32_t c = 0) : kind(k), literal(c) {}
    Kind kind;
    char32_t literal;
    bool negated = false;
    std::vector<Range> ranges;
  };

  Glob(std::string pattern, std::vector<Token> tokens)
      : pattern_(std::move(pattern)), tokens_(std::move(tokens)) {}

  // A token read from the decoded pattern `p`, and where reading goes on.
  struct Read {
    Token token;
    std::size_t next;
  };
  // The run of `*` at p[at]; `pattern` as written, for the error.
  static std::expected<Read, std::string> read_stars(std::u32string_view p, std::size_t at,
                                                     std::string_view pattern);
  // The class `[…]` at p[at].
  static std::expected<Read, std::string> read_class(std::u32string_view p, std::size_t at,
                                                     std::string_view pattern);

  struct Options {
    bool path = false;
    bool leading_dot = false;
  };
  static bool matches_one(const Token& token, char32_t c, bool fold_case);
  bool run(std::string_view text, Options options) const;

  std::string pattern_;
  std::vector<Token> tokens_;
};

}  // namespace morva
