#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webview/loading_markup.hpp"

// The start page's style sheets as the loading screen reads them, and the cascade over the three
// elements the screen is made of.
namespace morva::webview::loading {

struct Compound {
  std::string tag;  // lower case; empty for any
  std::vector<std::string> ids;
  std::vector<std::string> classes;
  bool root = false;
  bool never = false;  // something this reading does not evaluate
};

struct Selector {
  std::vector<Compound> compounds;  // left to right
  std::vector<char> combinators;    // between them: ' ' or '>'
  std::array<int, 3> specificity{};
  bool never = false;
};

struct Declaration {
  std::string property;  // lower case
  std::string value;
  bool important = false;
};

struct Rule {
  std::vector<Selector> selectors;
  std::vector<Declaration> declarations;
};

// The style rules of `css`, in order. Selectors other than type, class, id and :root compounds
// joined by descendant or child combinators are taken not to match; at-rules are left out.
std::vector<Rule> read_rules(std::string_view css);

// Each property's winning value on one element.
using Computed = std::map<std::string, std::string>;

// The style of the last element of `chain` (chain[0] is the root, each next one a child of the
// one before): importance, then inline over the style sheet, then specificity, then the later
// rule.
Computed cascade(const std::vector<Rule>& rules, const std::vector<const Element*>& chain);

std::optional<std::string> value_of(const Computed& c, const std::string& property);

// The property's value trimmed and in lower case, or `initial` where it is not declared.
std::string keyword(const Computed& c, std::string_view property, std::string_view initial);

// An inherited property: the value of the nearest element of the chain (child first) that
// declares it, and that element's place in the chain.
std::optional<std::pair<std::string, std::size_t>> inherited(
    const std::vector<const Computed*>& nearest_first, const std::string& property);

}  // namespace morva::webview::loading
