// Glob patterns: the first line is the pattern, the rest the text it is matched against, as text
// and as a path under both leading-dot rules. A pattern without wildcards or sets must behave as
// plain comparison: exact as text, ASCII case folded as a path.

#include "base/bytes.hpp"
#include "fuzz_input.hpp"
#include "manifest/glob.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morva;
  std::string_view in = fuzz::as_text(data, size);
  const std::string_view pattern = fuzz::next_line(in);
  const std::string_view text = in;

  const auto glob = Glob::parse(pattern);
  const bool plain = pattern.find_first_of("*?[") == std::string_view::npos;
  if (!glob) {
    fuzz::check(!plain, "a pattern without wildcards or sets is always valid");
    return 0;
  }
  fuzz::check(glob->pattern() == pattern, "the pattern is kept as written");

  const bool as_text = glob->matches(text);
  const bool hidden_rule = glob->matches_path(text, {.literal_leading_dot = true});
  const bool no_hidden_rule = glob->matches_path(text, {.literal_leading_dot = false});
  // The leading-dot rule only ever takes matches away.
  fuzz::check(!hidden_rule || no_hidden_rule, "the leading-dot rule adds no match");
  if (plain) {
    fuzz::check(as_text == (text == pattern), "a plain pattern matches only itself");
    fuzz::check(hidden_rule == equals_ascii_ci(text, pattern),
                "a plain path pattern matches itself in any ASCII case");
  }
  fuzz::check(glob->matches(pattern) || !plain, "a plain pattern matches its own text");
  return 0;
}
