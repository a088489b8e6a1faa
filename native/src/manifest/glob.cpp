/*
 * Parses shell-style patterns into tokens and matches them against whole texts. Pattern and text
 * are first decoded into code points. parse() turns runs of '*' and '[' sets into tokens through
 * read_stars and read_class, and every other character into a one-character token. run() matches
 * by dynamic programming over text positions, handling tokens from last to first.
 */
#include "manifest/glob.hpp"

#include "base/try.hpp"

namespace morva {
namespace {

// Outside Unicode, so a stray byte never equals a real character.
constexpr char32_t kStrayByteBase = 0x110000;

// Decodes UTF-8 into code points. A byte that does not begin a well-formed sequence becomes a
// character of its own; nothing is dropped or merged, so matching stays exact on any input.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      // Lead bytes 110xxxxx, 1110xxxx and 11110xxx start 2-, 3- and 4-byte sequences; any other
      // lead byte, a continuation byte included, leaves len at 0.
      len = 2, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      len = 3, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      len = 4, c = lead & 0x07, min = 0x10000;
    }
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and surrogates are refused: C0 80 decodes to 0, which
    // is below the minimum 0x80, so C0 becomes a stray byte.
    ok = ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (ok) {
      out.push_back(c);
      i += len;
    } else {
      // Only the lead byte is consumed, so the bytes after it are decoded afresh: "\xC3(" gives a
      // stray C3 followed by "(".
      out.push_back(kStrayByteBase + lead);
      ++i;
    }
  }
  return out;
}

std::string invalid(std::string_view pattern, std::string_view why) {
  return "invalid pattern `" + std::string(pattern) + "`: " + std::string(why);
}

}  // namespace

std::expected<Glob::Read, std::string> Glob::read_stars(std::u32string_view p, std::size_t at,
                                                        std::string_view pattern) {
  const std::size_t n = p.size();
  std::size_t run = 0;
  while (at + run < n && p[at + run] == U'*') ++run;
  if (run >= 3) return std::unexpected(invalid(pattern, "three or more `*` in a row"));
  const std::size_t after = at + run;
  if (run == 1) return Read{Token{Token::Kind::kAnyRun}, after};
  const bool at_start = at == 0 || p[at - 1] == U'/';
  if (!at_start || (after < n && p[after] != U'/')) {
    return std::unexpected(invalid(pattern, "`**` must be a whole component"));
  }
  // "**/" swallows its separator so that it can also stand for no component at all.
  if (after < n) return Read{Token{Token::Kind::kAnyDirs}, after + 1};
  return Read{Token{Token::Kind::kAnyDeep}, after};
}

std::expected<Glob::Read, std::string> Glob::read_class(std::u32string_view p, std::size_t at,
                                                        std::string_view pattern) {
  const std::size_t n = p.size();
  Token token{Token::Kind::kClass};
  std::size_t j = at + 1;
  if (j < n && p[j] == U'!') {
    token.negated = true;
    ++j;
  }
  bool first = true;
  while (j < n && (first || p[j] != U']')) {
    first = false;
    // A member followed by "-" and then anything but "]" is a range, so "[a-]" holds "a" and "-".
    // A range with reversed ends, such as "z-a", contains nothing.
    if (j + 2 < n && p[j + 1] == U'-' && p[j + 2] != U']') {
      token.ranges.push_back({p[j], p[j + 2]});
      j += 3;
    } else {
      token.ranges.push_back({p[j], p[j]});
      ++j;
    }
  }
  if (j >= n) return std::unexpected(invalid(pattern, "unclosed `[`"));
  return Read{std::move(token), j + 1};
}

std::expected<Glob, std::string> Glob::parse(std::string_view pattern) {
  const std::u32string p = decode(pattern);
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < p.size()) {
    const char32_t c = p[i];
    if (c == U'*' || c == U'[') {
      auto read = MORVA_TRY(c == U'*' ? read_stars(p, i, pattern) : read_class(p, i, pattern));
      tokens.push_back(std::move(read.token));
      i = read.next;
    } else {
      // Only "*" and "[" start multi-character tokens; "?" becomes kAnyOne, and every other
      // character, "]" and "/" included, becomes a literal.
      tokens.push_back(Token{c == U'?' ? Token::Kind::kAnyOne : Token::Kind::kLiteral, c});
      ++i;
    }
  }
  return Glob(std::string(pattern), std::move(tokens));
}

namespace {

char32_t other_case(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - U'a' + U'A';
  if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  return c;
}

}  // namespace

bool Glob::matches_one(const Token& token, char32_t c, bool fold_case) {
  switch (token.kind) {
    case Token::Kind::kLiteral:
      return c == token.literal || (fold_case && other_case(c) == token.literal);
    case Token::Kind::kAnyOne:
      return true;
    case Token::Kind::kClass: {
      const auto in_set = [&](char32_t x) {
        for (const auto& r : token.ranges) {
          if (r.first <= x && x <= r.last) return true;
        }
        return false;
      };
      // With folding, a character also belongs to the set when its other ASCII case does; the
      // negation applies after that.
      const bool in = in_set(c) || (fold_case && other_case(c) != c && in_set(other_case(c)));
      return in != token.negated;
    }
    default:
      return false;
  }
}

bool Glob::matches(std::string_view text) const { return run(text, {}); }

bool Glob::matches_path(std::string_view path, PathRules rules) const {
  return run(path, {.path = true, .leading_dot = rules.literal_leading_dot});
}

bool Glob::run(std::string_view text, Options options) const {
  const std::u32string s = decode(text);
  const std::size_t m = s.size();
  // A "." that begins a component, which only a literal "." may match when asked.
  const auto hidden = [&](std::size_t j) {
    return options.leading_dot && s[j] == U'.' && (j == 0 || s[j - 1] == U'/');
  };
  // Whether a wildcard other than "**" may take s[j].
  const auto wild = [&](std::size_t j) { return !(options.path && s[j] == U'/') && !hidden(j); };
  // next[j]: the tokens after the current one match s[j..]. Filled from the last token back, so
  // the cost is tokens × characters with no backtracking blow-up.
  std::vector<char> next(m + 1, 0), cur(m + 1, 0);
  // After the last token only the empty remainder matches, so next starts as 1 at m and 0
  // elsewhere; an empty pattern thus matches only empty text.
  next[m] = 1;
  for (auto t = tokens_.rbegin(); t != tokens_.rend(); ++t) {
    switch (t->kind) {
      case Token::Kind::kAnyRun:
        cur[m] = next[m];
        // A run either ends here or takes s[j] and goes on, which in path mode it may not do
        // across "/" or into a hidden component.
        for (std::size_t j = m; j-- > 0;) cur[j] = next[j] || (wild(j) && cur[j + 1]);
        break;
      case Token::Kind::kAnyDeep:
        cur[m] = next[m];
        for (std::size_t j = m; j-- > 0;) cur[j] = next[j] || (!hidden(j) && cur[j + 1]);
        break;
      case Token::Kind::kAnyDirs: {
        // Either no component, or any run that ends with a "/" and enters no hidden component.
        bool through_slash = false;
        cur[m] = next[m];
        for (std::size_t j = m; j-- > 0;) {
          if (hidden(j)) {
            through_slash = false;
          } else {
            through_slash = (s[j] == U'/' && next[j + 1]) || through_slash;
          }
          cur[j] = next[j] || through_slash;
        }
        break;
      }
      case Token::Kind::kLiteral:
        cur[m] = 0;
        for (std::size_t j = 0; j < m; ++j) {
          // A literal skips the wild check, so a literal "/" or "." can match where wildcards may
          // not; in path mode it also folds ASCII case.
          cur[j] = matches_one(*t, s[j], options.path) && next[j + 1];
        }
        break;
      default:
        cur[m] = 0;
        for (std::size_t j = 0; j < m; ++j) {
          cur[j] = wild(j) && matches_one(*t, s[j], options.path) && next[j + 1];
        }
        break;
    }
    std::swap(cur, next);
  }
  return next[0] != 0;
}

}  // namespace morva
