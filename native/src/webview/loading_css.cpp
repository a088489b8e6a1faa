/*
 * Reads CSS text into rules and runs a reduced cascade over one chain of elements. read_rules
 * drops comments and at-rules and splits each rule into selectors, parsed by SelectorReader into
 * compounds, combinators and specificity, and into declarations, with margin and padding written
 * out side by side. cascade ranks the declarations of every matching rule and of the last
 * element's inline style, and keeps one value per property; value_of, keyword and inherited then
 * read the result. Whatever the reader cannot evaluate marks its selector never, so that selector
 * matches nothing.
 */
#include "webview/loading_css.hpp"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "base/text.hpp"
#include "webview/loading_text.hpp"

namespace morva::webview::loading {
namespace {

// ---- Selectors

bool is_name_char(char c) {
  // Bytes of 0x80 and above count as name characters, so a UTF-8 class or id name is read whole.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_combinator_char(char c) { return is_space(c) || c == '>' || c == '+' || c == '~'; }

// Reads one selector, left to right: a method per kind of simple selector, one for combinators.
class SelectorReader {
 public:
  explicit SelectorReader(std::string_view text) : text_(text) {}

  // Callable once, on a temporary, because it moves the built selector out.
  Selector read() && {
    while (i_ < text_.size()) {
      if (is_combinator_char(text_[i_])) {
        read_combinator();
      } else {
        read_simple();
      }
    }
    finish_compound();
    // A selector such as "div >" ends with '>' still pending and no compound after it.
    if (pending_ != 0 && pending_ != ' ') s_.never = true;  // a trailing combinator
    if (s_.compounds.empty()) s_.never = true;
    return std::move(s_);
  }

 private:
  void finish_compound() {
    if (!has_current_) return;
    // The first compound gets no combinator, so combinators stays exactly one shorter than
    // compounds, which matches_from relies on.
    if (!s_.compounds.empty()) s_.combinators.push_back(pending_ == 0 ? ' ' : pending_);
    s_.never = s_.never || current_.never;
    s_.compounds.push_back(std::move(current_));
    current_ = {};
    has_current_ = false;
    pending_ = 0;
  }

  // A run of whitespace and combinators between two compounds.
  void read_combinator() {
    finish_compound();
    while (i_ < text_.size() && is_combinator_char(text_[i_])) {
      if (!is_space(text_[i_])) {
        // Two non-space combinators in one run, as in "a > + b", cannot be read.
        if (pending_ != 0 && pending_ != ' ') s_.never = true;
        pending_ = text_[i_];
      }
      ++i_;
    }
    // Sibling combinators need the page's other elements, which this reading leaves out.
    if (pending_ == '+' || pending_ == '~') s_.never = true;
    // Whitespace alone between two compounds is the descendant combinator.
    if (pending_ == 0) pending_ = ' ';
  }

  void read_simple() {
    has_current_ = true;
    const char c = text_[i_];
    // A universal selector consumes its star and adds nothing to the compound or to the
    // specificity.
    if (c == '*') {
      ++i_;
    } else if (c == '.') {
      read_class();
    } else if (c == '#') {
      read_id();
    } else if (c == ':') {
      read_pseudo();
    } else if (c == '[') {
      current_.never = true;  // attribute selectors are not evaluated
      skip_past(']');
    } else if (is_name_char(c)) {
      current_.tag = ascii_lower(read_name());
      ++s_.specificity[2];
    } else {
      // Any other character makes the compound unmatchable and is stepped over one at a time, so
      // reading always moves forward.
      current_.never = true;
      ++i_;
    }
  }

  void read_class() {
    ++i_;
    current_.classes.push_back(read_name());
    ++s_.specificity[1];
  }

  void read_id() {
    ++i_;
    current_.ids.push_back(read_name());
    ++s_.specificity[0];
  }

  void read_pseudo() {
    ++i_;
    // A second colon marks a pseudo-element, which never counts as :root even when named so.
    const bool element = i_ < text_.size() && text_[i_] == ':';
    if (element) ++i_;
    const std::string name = ascii_lower(read_name());
    if (!element && name == "root") {
      current_.root = true;
      ++s_.specificity[1];
      return;
    }
    // Pseudo-elements, states (:hover) and functional pseudo-classes: not evaluated.
    current_.never = true;
    // A functional argument is skipped up to the first ')'.
    if (i_ < text_.size() && text_[i_] == '(') skip_past(')');
  }

  std::string read_name() {
    const std::size_t start = i_;
    while (i_ < text_.size() && is_name_char(text_[i_])) ++i_;
    return std::string(text_.substr(start, i_ - start));
  }

  void skip_past(char close) {
    const auto at = text_.find(close, i_);
    i_ = at == std::string_view::npos ? text_.size() : at + 1;
  }

  std::string_view text_;
  std::size_t i_ = 0;
  // specificity counts ids, then classes and :root, then type names; arrays compare element by
  // element, so one id outweighs any number of classes.
  Selector s_;
  Compound current_;
  bool has_current_ = false;
  char pending_ = 0;  // the combinator before the next compound: 0 for none yet
};

Selector read_selector(std::string_view text) {
  text = trimmed(text);
  // An empty selector, such as the middle of "a,,b", matches nothing.
  if (text.empty()) {
    Selector s;
    s.never = true;
    return s;
  }
  return SelectorReader(text).read();
}

// ---- Declarations

// margin or padding with one to four values, written out side by side; as it is otherwise.
std::vector<Declaration> four_sides(const Declaration& d) {
  std::vector<std::string> values;
  for (auto part : split_top_level(d.value, ' ')) {
    if (!trimmed(part).empty()) values.emplace_back(trimmed(part));
  }
  // No values, or more than four, is not a form this reading knows, so the declaration passes
  // through unchanged.
  if (values.empty() || values.size() > 4) return {d};
  const std::size_t n = values.size();
  // Missing sides copy their opposite: "1px 2px" gives top and bottom 1px, right and left 2px;
  // with three values, left copies right.
  const std::array<std::string, 4> sides = {values[0], values[n > 1 ? 1 : 0], values[n > 2 ? 2 : 0],
                                            values[n > 3 ? 3 : (n > 1 ? 1 : 0)]};
  std::vector<Declaration> out;
  // k walks the values in step with the suffixes, and each longhand keeps the shorthand's
  // importance.
  for (std::size_t k = 0; const char* side : {"-top", "-right", "-bottom", "-left"}) {
    out.push_back({d.property + side, sides[k++], d.important});
  }
  return out;
}

// Shorthands this reading understands, written out as their longhands.
std::vector<Declaration> expand(Declaration d) {
  if (d.property == "margin" || d.property == "padding") return four_sides(d);
  return {std::move(d)};
}

std::vector<Declaration> read_declarations(std::string_view block) {
  std::vector<Declaration> out;
  for (auto part : split_top_level(block, ';')) {
    const auto colon = part.find(':');
    // A part with no colon, such as the empty text after a final ';', is dropped.
    if (colon == std::string_view::npos) continue;
    Declaration d;
    d.property = ascii_lower(trimmed(part.substr(0, colon)));
    std::string_view value = trimmed(part.substr(colon + 1));
    // The last '!' counts only when "important" alone follows it, so "red !important" gives value
    // "red" with important set, while "url(a!b)" keeps its '!'.
    if (const auto bang = value.rfind('!');
        bang != std::string_view::npos &&
        ascii_lower(trimmed(value.substr(bang + 1))) == "important") {
      d.important = true;
      value = trimmed(value.substr(0, bang));
    }
    d.value = value;
    // An empty property or value after trimming, as in "color:", yields no declaration.
    if (d.property.empty() || d.value.empty()) continue;
    for (auto& e : expand(std::move(d))) out.push_back(std::move(e));
  }
  return out;
}

// ---- Style sheets

std::string without_comments(std::string_view css) {
  std::string out;
  std::size_t i = 0;
  while (i < css.size()) {
    if (css.substr(i).starts_with("/*")) {
      const auto end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
      // A comment becomes one space so the text on either side stays apart; an unclosed comment
      // swallows the rest of the sheet.
      out += ' ';
      continue;
    }
    out += css[i++];
  }
  return out;
}

// The end of the block that opens at `open` (a '{'), nested blocks included.
std::size_t block_end(std::string_view css, std::size_t open) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = open; i < css.size(); ++i) {
    if (step_over_quotes(css, i, quote)) continue;
    const char c = css[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i;
    }
  }
  // An unclosed block runs to the end of the text.
  return css.size();
}

Rule rule_of(std::string_view selectors, std::string_view block) {
  Rule rule;
  // Each comma-separated selector is read on its own; the rule applies with the best of those that
  // match.
  for (auto selector : split_top_level(selectors, ',')) {
    rule.selectors.push_back(read_selector(selector));
  }
  rule.declarations = read_declarations(block);
  return rule;
}

// ---- The cascade

bool matches(const Compound& c, const Element& e, bool is_root) {
  if (c.never) return false;
  // The reader lower-cases its tag names and the markup reader lower-cases element tags, so a
  // plain comparison is enough.
  if (!c.tag.empty() && c.tag != e.tag) return false;
  if (c.root && !is_root) return false;
  // Several ids in one compound must each equal the element's single id.
  for (const auto& id : c.ids) {
    if (id != e.id) return false;
  }
  for (const auto& cls : c.classes) {
    if (std::ranges::find(e.classes, cls) == e.classes.end()) return false;
  }
  return true;
}

// Whether compounds [0, last] match with compound `last` on chain[at] (chain[0] is the root).
bool matches_from(const Selector& s, std::size_t last, const std::vector<const Element*>& chain,
                  std::size_t at) {
  // Matching runs from the right. For "html > body p" on the chain [html, body, div, p], p matches
  // chain[3]; the descendant step tries "body" on div, which fails, then on body, which matches;
  // the '>' step then needs html on chain[0] alone.
  if (!matches(s.compounds[last], *chain[at], at == 0)) return false;
  if (last == 0) return true;
  // Compounds remain but no ancestor does.
  if (at == 0) return false;
  if (s.combinators[last - 1] == '>') return matches_from(s, last - 1, chain, at - 1);
  // A descendant combinator tries every ancestor, nearest first.
  for (std::size_t up = at; up-- > 0;) {
    if (matches_from(s, last - 1, chain, up)) return true;
  }
  return false;
}

// The specificity of the rule's most specific selector that matches the chain's last element.
std::optional<std::array<int, 3>> best_match(const Rule& rule,
                                             const std::vector<const Element*>& chain) {
  std::optional<std::array<int, 3>> best;
  for (const auto& s : rule.selectors) {
    // A selector that is not never has at least one compound, since read() marks an empty one
    // never, so the index is valid; chain must not be empty.
    if (s.never || !matches_from(s, s.compounds.size() - 1, chain, chain.size() - 1)) continue;
    if (!best || *best < s.specificity) best = s.specificity;
  }
  return best;
}

}  // namespace

std::vector<Rule> read_rules(std::string_view css_text) {
  const std::string css = without_comments(css_text);
  std::vector<Rule> rules;
  std::size_t i = 0;
  while (i < css.size()) {
    while (i < css.size() && is_space(css[i])) ++i;
    if (i >= css.size()) break;
    // An at-rule may end at ';' before any block, while a style rule's selectors end only at '{'.
    const auto open = css.find_first_of(css[i] == '@' ? "{;" : "{", i);
    // Text with no later '{' is a trailing fragment and ends the reading.
    if (open == std::string::npos) break;
    if (css[i] == '@') {
      // At-rules (media queries, font faces, …) are not evaluated: none applies to a plain screen
      // at first paint in a way this reading could follow.
      i = css[open] == ';' ? open + 1 : block_end(css, open) + 1;
      continue;
    }
    const std::size_t close = block_end(css, open);
    const std::string_view text(css);
    rules.push_back(rule_of(text.substr(i, open - i), text.substr(open + 1, close - open - 1)));
    // When block_end reports the end of the text, close + 1 passes it and the loop stops.
    i = close + 1;
  }
  return rules;
}

Computed cascade(const std::vector<Rule>& rules, const std::vector<const Element*>& chain) {
  using Rank = std::tuple<bool, bool, std::array<int, 3>, std::size_t>;
  std::map<std::string, std::pair<Rank, std::string>> won;
  auto offer = [&](const Declaration& d, Rank rank) {
    auto [it, inserted] = won.try_emplace(d.property, rank, d.value);
    // Equal ranks arise when one rule declares a property twice; <= lets the later declaration
    // win.
    if (!inserted && it->second.first <= rank) it->second = {rank, d.value};
  };
  std::size_t order = 0;
  for (const auto& rule : rules) {
    // The order counts every rule, including those that do not match.
    ++order;
    const auto best = best_match(rule, chain);
    if (!best) continue;
    for (const auto& d : rule.declarations) offer(d, Rank{d.important, false, *best, order});
  }
  for (const auto& d : read_declarations(chain.back()->style)) {
    // Inline declarations continue the order count; their empty specificity never decides
    // anything, because the inline flag ranks above it.
    offer(d, Rank{d.important, true, {}, ++order});
  }
  Computed out;
  for (auto& [property, entry] : won) out.emplace(property, std::move(entry.second));
  return out;
}

std::optional<std::string> value_of(const Computed& c, const std::string& property) {
  const auto it = c.find(property);
  if (it == c.end()) return std::nullopt;
  return it->second;
}

std::string keyword(const Computed& c, std::string_view property, std::string_view initial) {
  const auto it = c.find(std::string(property));
  return it == c.end() ? std::string(initial) : ascii_lower(trimmed(it->second));
}

std::optional<std::pair<std::string, std::size_t>> inherited(
    const std::vector<const Computed*>& nearest_first, const std::string& property) {
  for (std::size_t k = 0; k < nearest_first.size(); ++k) {
    // A value of "inherit" is passed over in favour of the next element up; k is the place in
    // nearest_first.
    if (auto v = value_of(*nearest_first[k], property);
        v && ascii_lower(trimmed(*v)) != "inherit") {
      return std::pair{std::move(*v), k};
    }
  }
  return std::nullopt;
}

}  // namespace morva::webview::loading
