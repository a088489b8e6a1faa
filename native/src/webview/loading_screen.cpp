#include "webview/loading_screen.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/log.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "base/url.hpp"
#include "serving/asset_server.hpp"

namespace morva::webview {
namespace {

using platform::Colour;

// ---- Text helpers

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size() || at > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

// Whether text[i] belongs to a quoted string (its quotes included), keeping `quote` (the open
// quote's character, or 0) up to date; an escaped character is stepped over with its backslash.
bool step_over_quotes(std::string_view text, std::size_t& i, char& quote) {
  const char c = text[i];
  if (quote != 0) {
    if (c == '\\') {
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

// Splits at `separator` outside quotes and brackets.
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
  parts.push_back(text.substr(start));
  return parts;
}

// Whitespace runs become one space, as a paragraph shows its text.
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

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The text with its character references replaced; nullopt for one this reading does not know.
std::optional<std::string> decode_references(std::string_view text) {
  static const std::map<std::string_view, std::uint32_t> kNamed = {
      {"amp", '&'},   {"lt", '<'},        {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
      {"nbsp", 0xA0}, {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"middot", 0xB7}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const auto end = text.find(';', i);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(i + 1, end - i - 1);
    std::uint32_t code = 0;
    if (name.starts_with('#')) {
      const bool hex = name.size() > 1 && ascii_lower(name[1]) == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      const auto [ptr, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() ||
          code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
      }
    } else if (const auto it = kNamed.find(name); it != kNamed.end()) {
      code = it->second;
    } else {
      return std::nullopt;
    }
    append_utf8(out, code);
    i = end;
  }
  return out;
}

// ---- The page's markup: its style sheets and the three elements the loading screen is made of

struct Element {
  std::string tag;
  std::string id;
  std::vector<std::string> classes;
  std::string style;  // the style attribute
};

struct Markup {
  std::string css;  // every <style> element's text, in document order
  Element html;
  Element body;
  bool has_body = false;
  // The body's children that show something (not script, style, template or noscript).
  std::vector<Element> children;
  std::string child_text;           // the text inside the first of them
  bool child_has_elements = false;  // the first of them holds elements, not only text
  bool stray_text = false;          // text right inside the body, beside its children
};

bool is_void(std::string_view tag) {
  static const std::set<std::string_view> kVoid = {"area",   "base",  "br",    "col",  "embed",
                                                   "hr",     "img",   "input", "link", "meta",
                                                   "source", "track", "wbr"};
  return kVoid.contains(tag);
}

// Elements whose content is never shown as the page's text.
bool is_hidden_content(std::string_view tag) {
  return tag == "script" || tag == "style" || tag == "template" || tag == "noscript" ||
         tag == "title";
}

std::map<std::string, std::string> read_attributes(std::string_view text) {
  std::map<std::string, std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (is_space(text[i]) || text[i] == '/')) ++i;
    const std::size_t name_start = i;
    while (i < text.size() && !is_space(text[i]) && text[i] != '=' && text[i] != '/') ++i;
    std::string name = ascii_lower(text.substr(name_start, i - name_start));
    while (i < text.size() && is_space(text[i])) ++i;
    std::string value;
    if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && is_space(text[i])) ++i;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        const char quote = text[i++];
        const auto end = text.find(quote, i);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        value = text.substr(i, stop - i);
        i = stop + 1;
      } else {
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        value = text.substr(start, i - start);
      }
    }
    if (!name.empty() && !out.contains(name)) out.emplace(std::move(name), std::move(value));
  }
  return out;
}

Element element_of(std::string tag, std::string_view attributes) {
  Element e;
  e.tag = std::move(tag);
  auto attrs = read_attributes(attributes);
  e.id = attrs["id"];
  e.style = attrs["style"];
  const std::string classes = attrs["class"];
  std::size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && is_space(classes[i])) ++i;
    const std::size_t start = i;
    while (i < classes.size() && !is_space(classes[i])) ++i;
    if (i > start) e.classes.emplace_back(classes.substr(start, i - start));
  }
  return e;
}

Markup read_markup(std::string_view html) {
  Markup out;
  std::vector<std::string> open;  // the elements open at this point
  std::size_t body_depth = 0;     // open.size() inside the body, 0 outside it
  std::size_t i = 0;
  auto in_body_child = [&] { return body_depth != 0 && open.size() > body_depth; };
  while (i < html.size()) {
    if (html[i] != '<') {
      const auto next = html.find('<', i);
      const std::size_t stop = next == std::string_view::npos ? html.size() : next;
      const std::string_view text = html.substr(i, stop - i);
      if (body_depth != 0 && !trimmed(text).empty()) {
        if (open.size() == body_depth)
          out.stray_text = true;
        else if (out.children.size() == 1)
          out.child_text += text;
      }
      i = stop;
      continue;
    }
    if (html.substr(i).starts_with("<!--")) {
      const auto end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const bool closing = i + 1 < html.size() && html[i + 1] == '/';
    const std::size_t name_start = i + (closing ? 2 : 1);
    std::size_t name_end = name_start;
    while (name_end < html.size() &&
           (std::isalnum(static_cast<unsigned char>(html[name_end])) || html[name_end] == '-')) {
      ++name_end;
    }
    const auto tag_end = html.find('>', name_end);
    if (tag_end == std::string_view::npos) break;
    std::string name = ascii_lower(html.substr(name_start, name_end - name_start));
    i = tag_end + 1;
    if (name.empty()) continue;  // <!doctype …>, <?…>
    if (closing) {
      const auto it = std::find(open.rbegin(), open.rend(), name);
      if (it != open.rend()) open.resize(static_cast<std::size_t>(open.rend() - it) - 1);
      if (open.size() < body_depth) body_depth = 0;
      continue;
    }
    const std::string_view attributes = html.substr(name_end, tag_end - name_end);
    if (name == "html") {
      out.html = element_of(name, attributes);
    } else if (name == "body") {
      out.body = element_of(name, attributes);
      out.has_body = true;
      open.push_back(name);
      body_depth = open.size();
      continue;
    }
    if (is_hidden_content(name) || name == "textarea") {
      // Raw text up to the element's end tag: nothing in it is markup.
      const std::string end_tag = "</" + name;
      std::size_t end = i;
      while (end < html.size() && !starts_with_nocase(html, end, end_tag)) ++end;
      if (name == "style") out.css.append(html.substr(i, end - i)).append("\n");
      if (name == "textarea" && body_depth != 0) {
        if (open.size() == body_depth)
          out.children.push_back(element_of(name, attributes));
        else
          out.child_has_elements = true;
      }
      const auto close = html.find('>', end);
      i = close == std::string_view::npos ? html.size() : close + 1;
      continue;
    }
    if (body_depth != 0) {
      if (open.size() == body_depth)
        out.children.push_back(element_of(name, attributes));
      else if (in_body_child() && out.children.size() == 1)
        out.child_has_elements = true;
    }
    const bool self_closing = tag_end > 0 && html[tag_end - 1] == '/';
    if (!is_void(name) && !self_closing) open.push_back(name);
  }
  return out;
}

// ---- Style sheets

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

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

Selector read_selector(std::string_view text) {
  Selector s;
  text = trimmed(text);
  if (text.empty()) {
    s.never = true;
    return s;
  }
  Compound current;
  bool has_current = false;
  char pending = 0;
  std::size_t i = 0;
  auto finish = [&] {
    if (!has_current) return;
    if (!s.compounds.empty()) s.combinators.push_back(pending == 0 ? ' ' : pending);
    s.never = s.never || current.never;
    s.compounds.push_back(std::move(current));
    current = {};
    has_current = false;
    pending = 0;
  };
  auto read_name = [&] {
    const std::size_t start = i;
    while (i < text.size() && is_name_char(text[i])) ++i;
    return std::string(text.substr(start, i - start));
  };
  while (i < text.size()) {
    const char c = text[i];
    if (is_space(c) || c == '>' || c == '+' || c == '~') {
      finish();
      while (i < text.size() &&
             (is_space(text[i]) || text[i] == '>' || text[i] == '+' || text[i] == '~')) {
        if (!is_space(text[i])) {
          if (pending != 0 && pending != ' ') s.never = true;
          pending = text[i];
        }
        ++i;
      }
      if (pending == '+' || pending == '~') s.never = true;
      if (pending == 0) pending = ' ';
      continue;
    }
    has_current = true;
    if (c == '*') {
      ++i;
    } else if (c == '.') {
      ++i;
      current.classes.push_back(read_name());
      ++s.specificity[1];
    } else if (c == '#') {
      ++i;
      current.ids.push_back(read_name());
      ++s.specificity[0];
    } else if (c == ':') {
      ++i;
      const bool element = i < text.size() && text[i] == ':';
      if (element) ++i;
      const std::string name = ascii_lower(read_name());
      if (!element && name == "root") {
        current.root = true;
        ++s.specificity[1];
      } else {
        // Pseudo-elements, states (:hover) and functional pseudo-classes: not evaluated.
        current.never = true;
        if (i < text.size() && text[i] == '(') {
          const auto close = text.find(')', i);
          i = close == std::string_view::npos ? text.size() : close + 1;
        }
      }
    } else if (c == '[') {
      current.never = true;
      const auto close = text.find(']', i);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (is_name_char(c)) {
      current.tag = ascii_lower(read_name());
      ++s.specificity[2];
    } else {
      current.never = true;
      ++i;
    }
  }
  finish();
  if (pending != 0 && pending != ' ') s.never = true;  // a trailing combinator
  if (s.compounds.empty()) s.never = true;
  return s;
}

// Shorthands this reading understands, written out as their longhands.
std::vector<Declaration> expand(Declaration d) {
  auto four_sides = [&](std::string_view prefix) {
    std::vector<std::string> values;
    for (auto part : split_top_level(d.value, ' ')) {
      if (!trimmed(part).empty()) values.emplace_back(trimmed(part));
    }
    if (values.empty() || values.size() > 4) return std::vector<Declaration>{d};
    const std::size_t n = values.size();
    const std::array<std::string, 4> sides = {values[0], values[n > 1 ? 1 : 0],
                                              values[n > 2 ? 2 : 0],
                                              values[n > 3 ? 3 : (n > 1 ? 1 : 0)]};
    std::vector<Declaration> out;
    for (std::size_t k = 0; const char* side : {"-top", "-right", "-bottom", "-left"}) {
      out.push_back({std::string(prefix) + side, sides[k++], d.important});
    }
    return out;
  };
  if (d.property == "margin" || d.property == "padding") return four_sides(d.property);
  return {std::move(d)};
}

std::vector<Declaration> read_declarations(std::string_view block) {
  std::vector<Declaration> out;
  for (auto part : split_top_level(block, ';')) {
    const auto colon = part.find(':');
    if (colon == std::string_view::npos) continue;
    Declaration d;
    d.property = ascii_lower(trimmed(part.substr(0, colon)));
    std::string_view value = trimmed(part.substr(colon + 1));
    if (const auto bang = value.rfind('!');
        bang != std::string_view::npos &&
        ascii_lower(trimmed(value.substr(bang + 1))) == "important") {
      d.important = true;
      value = trimmed(value.substr(0, bang));
    }
    d.value = value;
    if (d.property.empty() || d.value.empty()) continue;
    for (auto& e : expand(std::move(d))) out.push_back(std::move(e));
  }
  return out;
}

std::string without_comments(std::string_view css) {
  std::string out;
  std::size_t i = 0;
  while (i < css.size()) {
    if (css.substr(i).starts_with("/*")) {
      const auto end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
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
  return css.size();
}

std::vector<Rule> read_rules(std::string_view css_text) {
  const std::string css = without_comments(css_text);
  std::vector<Rule> rules;
  std::size_t i = 0;
  while (i < css.size()) {
    while (i < css.size() && is_space(css[i])) ++i;
    if (i >= css.size()) break;
    const auto open = css.find_first_of(css[i] == '@' ? "{;" : "{", i);
    if (open == std::string::npos) break;
    if (css[i] == '@') {
      // At-rules (media queries, font faces, …) are not evaluated: none applies to a plain screen
      // at first paint in a way this reading could follow.
      i = css[open] == ';' ? open + 1 : block_end(css, open) + 1;
      continue;
    }
    const std::size_t close = block_end(css, open);
    Rule rule;
    for (auto selector : split_top_level(std::string_view(css).substr(i, open - i), ',')) {
      rule.selectors.push_back(read_selector(selector));
    }
    rule.declarations = read_declarations(std::string_view(css).substr(open + 1, close - open - 1));
    rules.push_back(std::move(rule));
    i = close + 1;
  }
  return rules;
}

// ---- The cascade over html > body > child

bool matches(const Compound& c, const Element& e, bool is_root) {
  if (c.never) return false;
  if (!c.tag.empty() && c.tag != e.tag) return false;
  if (c.root && !is_root) return false;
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
  if (!matches(s.compounds[last], *chain[at], at == 0)) return false;
  if (last == 0) return true;
  if (at == 0) return false;
  if (s.combinators[last - 1] == '>') return matches_from(s, last - 1, chain, at - 1);
  for (std::size_t up = at; up-- > 0;) {
    if (matches_from(s, last - 1, chain, up)) return true;
  }
  return false;
}

// Each property's winning value on one element: importance, then inline over the style
// sheet, then specificity, then the later rule.
using Computed = std::map<std::string, std::string>;

Computed cascade(const std::vector<Rule>& rules, const std::vector<const Element*>& chain) {
  using Rank = std::tuple<bool, bool, std::array<int, 3>, std::size_t>;
  std::map<std::string, std::pair<Rank, std::string>> won;
  auto offer = [&](const Declaration& d, Rank rank) {
    auto [it, inserted] = won.try_emplace(d.property, rank, d.value);
    if (!inserted && it->second.first <= rank) it->second = {rank, d.value};
  };
  std::size_t order = 0;
  for (const auto& rule : rules) {
    ++order;
    std::optional<std::array<int, 3>> best;
    for (const auto& s : rule.selectors) {
      if (s.never || !matches_from(s, s.compounds.size() - 1, chain, chain.size() - 1)) continue;
      if (!best || *best < s.specificity) best = s.specificity;
    }
    if (!best) continue;
    for (const auto& d : rule.declarations) offer(d, Rank{d.important, false, *best, order});
  }
  for (const auto& d : read_declarations(chain.back()->style)) {
    offer(d, Rank{d.important, true, {}, ++order});
  }
  Computed out;
  for (auto& [property, entry] : won) out.emplace(property, std::move(entry.second));
  return out;
}

// ---- Values

std::optional<double> number(std::string_view text) {
  text = trimmed(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// A number followed by its unit ("15px" → {15, "px"}).
std::optional<std::pair<double, std::string>> dimension(std::string_view text) {
  text = trimmed(text);
  std::size_t split = text.size();
  while (split > 0 &&
         (std::isalpha(static_cast<unsigned char>(text[split - 1])) || text[split - 1] == '%')) {
    --split;
  }
  const auto value = number(text.substr(0, split));
  if (!value) return std::nullopt;
  return std::pair{*value, ascii_lower(text.substr(split))};
}

std::uint8_t channel(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

std::optional<Colour> colour_of(std::string_view text) {
  const std::string value = ascii_lower(trimmed(text));
  static const std::map<std::string_view, std::uint32_t> kNamed = {
      {"black", 0x000000},   {"silver", 0xc0c0c0}, {"gray", 0x808080}, {"grey", 0x808080},
      {"white", 0xffffff},   {"maroon", 0x800000}, {"red", 0xff0000},  {"purple", 0x800080},
      {"fuchsia", 0xff00ff}, {"green", 0x008000},  {"lime", 0x00ff00}, {"olive", 0x808000},
      {"yellow", 0xffff00},  {"navy", 0x000080},   {"blue", 0x0000ff}, {"teal", 0x008080},
      {"aqua", 0x00ffff},    {"orange", 0xffa500}};
  if (value == "transparent") return Colour{0, 0, 0, 0.0};
  if (const auto it = kNamed.find(value); it != kNamed.end()) {
    return Colour{channel(it->second >> 16), channel((it->second >> 8) & 0xFF),
                  channel(it->second & 0xFF), 1.0};
  }
  if (value.starts_with('#')) {
    const std::string_view hex = std::string_view(value).substr(1);
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) {
      return std::nullopt;
    }
    const bool short_form = hex.size() <= 4;
    const std::size_t digits = short_form ? 1 : 2;
    std::array<double, 4> parts = {0, 0, 0, 255};
    for (std::size_t k = 0; k * digits < hex.size(); ++k) {
      unsigned v = 0;
      const char* first = hex.data() + k * digits;
      const auto [ptr, ec] = std::from_chars(first, first + digits, v, 16);
      if (ec != std::errc() || ptr != first + digits) return std::nullopt;
      parts[k] = short_form ? v * 17 : v;
    }
    return Colour{channel(parts[0]), channel(parts[1]), channel(parts[2]), parts[3] / 255.0};
  }
  const bool rgba = value.starts_with("rgba(");
  if ((rgba || value.starts_with("rgb(")) && value.ends_with(')')) {
    std::string_view inner(value);
    inner = inner.substr(rgba ? 5 : 4, inner.size() - (rgba ? 6 : 5));
    std::vector<std::string_view> parts;
    std::string_view alpha_part;
    if (inner.find(',') != std::string_view::npos) {
      parts = split_top_level(inner, ',');
      if (parts.size() == 4) {
        alpha_part = parts.back();
        parts.pop_back();
      }
    } else {
      const auto slash = inner.find('/');
      if (slash != std::string_view::npos) {
        alpha_part = inner.substr(slash + 1);
        inner = inner.substr(0, slash);
      }
      for (auto p : split_top_level(inner, ' ')) {
        if (!trimmed(p).empty()) parts.push_back(p);
      }
    }
    if (parts.size() != 3) return std::nullopt;
    std::array<double, 3> rgb{};
    for (std::size_t k = 0; k < 3; ++k) {
      const auto d = dimension(parts[k]);
      if (!d || (!d->second.empty() && d->second != "%")) return std::nullopt;
      rgb[k] = d->second == "%" ? d->first * 2.55 : d->first;
    }
    double alpha = 1.0;
    if (!trimmed(alpha_part).empty()) {
      const auto d = dimension(alpha_part);
      if (!d || (!d->second.empty() && d->second != "%")) return std::nullopt;
      alpha = std::clamp(d->second == "%" ? d->first / 100 : d->first, 0.0, 1.0);
    }
    return Colour{channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), alpha};
  }
  return std::nullopt;
}

// An opacity, 0 to 1.
std::optional<double> fraction_of(std::string_view text) {
  const auto d = dimension(text);
  if (!d || (!d->second.empty() && d->second != "%")) return std::nullopt;
  return std::clamp(d->second == "%" ? d->first / 100 : d->first, 0.0, 1.0);
}

// A font size in CSS pixels, relative to the parent's and the root's.
std::optional<double> font_size_of(std::string_view text, double parent, double root) {
  static const std::map<std::string_view, double> kKeywords = {
      {"xx-small", 9}, {"x-small", 10}, {"small", 13},    {"medium", 16},
      {"large", 18},   {"x-large", 24}, {"xx-large", 32}, {"xxx-large", 48}};
  const std::string value = ascii_lower(trimmed(text));
  if (const auto it = kKeywords.find(value); it != kKeywords.end()) return it->second;
  if (value == "inherit") return parent;
  const auto d = dimension(value);
  if (!d || d->first < 0) return std::nullopt;
  if (d->second == "px") return d->first;
  if (d->second == "pt") return d->first * 96 / 72;
  if (d->second == "em") return d->first * parent;
  if (d->second == "rem") return d->first * root;
  if (d->second == "%") return d->first * parent / 100;
  if (d->second.empty() && d->first == 0) return 0.0;
  return std::nullopt;
}

// A length in CSS pixels for an element whose font size is `font` ("normal" is 0).
std::optional<double> length_of(std::string_view text, double font, double root) {
  const std::string value = ascii_lower(trimmed(text));
  if (value == "normal") return 0.0;
  const auto d = dimension(value);
  if (!d) return std::nullopt;
  if (d->second == "px") return d->first;
  if (d->second == "pt") return d->first * 96 / 72;
  if (d->second == "em") return d->first * font;
  if (d->second == "rem") return d->first * root;
  if (d->second.empty() && d->first == 0) return 0.0;
  return std::nullopt;
}

bool is_zero_length(std::string_view text) {
  const auto v = length_of(text, 16, 16);
  return v && *v == 0 && ascii_lower(trimmed(text)) != "normal";
}

std::vector<std::string> font_families_of(std::string_view text) {
  std::vector<std::string> out;
  for (auto part : split_top_level(text, ',')) {
    std::string_view name = trimmed(part);
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front()) {
      name = name.substr(1, name.size() - 2);
    }
    if (!name.empty()) out.emplace_back(collapse_spaces(name));
  }
  return out;
}

// ---- What each element's declarations may say for the line to be placed with certainty

// Declarations that change nothing in a first paint of one line of text on a plain background.
bool is_inert(std::string_view property) {
  static const std::set<std::string_view> kInert = {"-webkit-font-smoothing",
                                                    "-moz-osx-font-smoothing",
                                                    "font-synthesis",
                                                    "text-rendering",
                                                    "-webkit-text-size-adjust",
                                                    "text-size-adjust",
                                                    "cursor",
                                                    "user-select",
                                                    "-webkit-user-select",
                                                    "transition",
                                                    "will-change",
                                                    "box-sizing",
                                                    "overflow",
                                                    "color-scheme",
                                                    "text-align",
                                                    "flex-direction",
                                                    "flex-wrap",
                                                    "line-height"};
  return kInert.contains(property) || property.starts_with("transition-");
}

// Read by the look: inherited text properties, and the container's layout.
bool is_read(std::string_view property, bool container) {
  static const std::set<std::string_view> kText = {"color", "font-family", "font-size",
                                                   "letter-spacing", "opacity"};
  static const std::set<std::string_view> kBox = {"margin-top",     "margin-right", "margin-bottom",
                                                  "margin-left",    "padding-top",  "padding-right",
                                                  "padding-bottom", "padding-left"};
  static const std::set<std::string_view> kContainer = {
      "background", "background-color", "height", "display", "align-items", "justify-content"};
  return kText.contains(property) || kBox.contains(property) ||
         (container && kContainer.contains(property));
}

bool reads_only_known(const Computed& declared, bool container) {
  return std::ranges::all_of(declared, [&](const auto& entry) {
    return is_read(entry.first, container) || is_inert(entry.first);
  });
}

std::string keyword(const Computed& c, std::string_view property, std::string_view initial) {
  const auto it = c.find(std::string(property));
  return it == c.end() ? std::string(initial) : ascii_lower(trimmed(it->second));
}

// The container fills the window and centres its one child both ways.
bool centres_its_child(const Computed& html, const Computed& body) {
  const std::string height = keyword(body, "height", "auto");
  const bool fills =
      height == "100vh" || (height == "100%" && (keyword(html, "height", "auto") == "100%" ||
                                                 keyword(html, "height", "auto") == "100vh"));
  auto zero_box = [](const Computed& c, std::string_view margin_initial) {
    for (const char* side : {"top", "right", "bottom", "left"}) {
      if (!is_zero_length(keyword(c, std::string("margin-") + side, margin_initial)) ||
          !is_zero_length(keyword(c, std::string("padding-") + side, "0"))) {
        return false;
      }
    }
    return true;
  };
  return fills && zero_box(html, "0") && zero_box(body, "8px") &&
         keyword(body, "display", "block") == "flex" &&
         keyword(body, "align-items", "normal") == "center" &&
         keyword(body, "justify-content", "normal") == "center";
}

// A margin or padding on one side only would move the line off the centre.
bool is_symmetric(const Computed& c, double font, double root) {
  for (const char* box : {"margin-", "padding-"}) {
    const std::string b(box);
    auto side = [&](const char* s) { return length_of(keyword(c, b + s, "0"), font, root); };
    const auto top = side("top"), bottom = side("bottom"), left = side("left"),
               right = side("right");
    if (!top || !bottom || !left || !right || *top != *bottom || *left != *right) return false;
  }
  return true;
}

// Elements that show their text in the inherited font, as they are without a style sheet.
bool is_plain_text_element(std::string_view tag) {
  return tag == "p" || tag == "div" || tag == "span" || tag == "main" || tag == "section";
}

std::optional<std::string> value_of(const Computed& c, const std::string& property) {
  const auto it = c.find(property);
  if (it == c.end()) return std::nullopt;
  return it->second;
}

// An inherited property: the value of the nearest element of the chain (child first) that
// declares it, and that element's place in the chain.
std::optional<std::pair<std::string, std::size_t>> inherited(
    const std::vector<const Computed*>& nearest_first, const std::string& property) {
  for (std::size_t k = 0; k < nearest_first.size(); ++k) {
    if (auto v = value_of(*nearest_first[k], property);
        v && ascii_lower(trimmed(*v)) != "inherit") {
      return std::pair{std::move(*v), k};
    }
  }
  return std::nullopt;
}

Colour over_white(Colour c) {
  auto mix = [&](std::uint8_t v) { return channel(v * c.alpha + 255 * (1 - c.alpha)); };
  return Colour{mix(c.red), mix(c.green), mix(c.blue), 1.0};
}

}  // namespace

std::expected<platform::LoadingScreen, std::string> loading_screen_of(std::string_view html,
                                                                      std::string_view page_url) {
  const Markup markup = read_markup(html);
  if (!markup.has_body) return std::unexpected("the page has no body element");
  const auto rules = read_rules(markup.css);
  const Computed html_style = cascade(rules, {&markup.html});
  const Computed body_style = cascade(rules, {&markup.html, &markup.body});

  // The canvas shows the root's background, or else the body's.
  auto background_of = [](const Computed& c) -> std::expected<std::optional<Colour>, std::string> {
    for (const auto& [property, value] : c) {
      if (property.starts_with("background") && property != "background-color" &&
          property != "background") {
        return std::unexpected("the page's background has " + property);
      }
    }
    auto declared = value_of(c, "background-color");
    if (const auto shorthand = value_of(c, "background")) {
      // The shorthand and the longhand may both be set; the cascade kept each one's winner, so a
      // shorthand that is only a colour is read as one.
      if (!colour_of(*shorthand)) return std::unexpected("the page's background is not a colour");
      if (!declared) declared = shorthand;
    }
    if (!declared) return std::nullopt;
    const auto colour = colour_of(*declared);
    if (!colour) return std::unexpected("the page's background colour is not one this reads");
    if (colour->alpha == 0) return std::nullopt;
    return colour;
  };
  const auto root_background = MORVA_TRY(background_of(html_style));
  const auto body_background = MORVA_TRY(background_of(body_style));
  const auto background = root_background.has_value() ? root_background : body_background;
  if (!background) return std::unexpected("the page declares no background");

  platform::LoadingScreen screen;
  screen.page_url = page_url;
  // What the engine shows under a background that lets some through: its own, white.
  screen.background = over_white(*background);

  // The line, only where the page leaves no doubt about where and how it shows.
  if (markup.children.size() != 1 || markup.stray_text || markup.child_has_elements) return screen;
  const Element& child = markup.children.front();
  if (!is_plain_text_element(child.tag)) return screen;
  const auto text = decode_references(markup.child_text);
  if (!text || collapse_spaces(*text).empty()) return screen;
  const Computed child_style = cascade(rules, {&markup.html, &markup.body, &child});
  if (!reads_only_known(html_style, true) || !reads_only_known(body_style, true) ||
      !reads_only_known(child_style, false) || !centres_its_child(html_style, body_style)) {
    return screen;
  }
  if (keyword(html_style, "opacity", "1") != "1") return screen;

  // Font sizes down the chain: the root's against the engine's default, then each against its
  // parent's.
  const auto root_size = font_size_of(keyword(html_style, "font-size", "medium"), 16, 16);
  if (!root_size) return screen;
  const auto body_size =
      font_size_of(value_of(body_style, "font-size").value_or("1em"), *root_size, *root_size);
  if (!body_size) return screen;
  const auto size =
      font_size_of(value_of(child_style, "font-size").value_or("1em"), *body_size, *root_size);
  if (!size || *size <= 0 || !is_symmetric(child_style, *size, *root_size)) return screen;

  const std::vector<const Computed*> nearest_first = {&child_style, &body_style, &html_style};
  const auto colour_value = inherited(nearest_first, "color");
  const auto colour = colour_of(colour_value ? colour_value->first : "black");
  const auto child_opacity = fraction_of(keyword(child_style, "opacity", "1"));
  const auto body_opacity = fraction_of(keyword(body_style, "opacity", "1"));
  // Letter spacing inherits as a length: its ems are the declaring element's.
  std::optional<double> spacing_px = 0.0;
  if (const auto spacing = inherited(nearest_first, "letter-spacing")) {
    const double sizes[] = {*size, *body_size, *root_size};
    spacing_px = length_of(spacing->first, sizes[spacing->second], *root_size);
  }
  if (!colour || !child_opacity || !body_opacity || !spacing_px) return screen;

  screen.line.text = collapse_spaces(*text);
  screen.line.colour = *colour;
  screen.line.colour.alpha = colour->alpha * *child_opacity * *body_opacity;
  screen.line.font_size_px = *size;
  screen.line.letter_spacing_px = *spacing_px;
  if (const auto families = inherited(nearest_first, "font-family")) {
    screen.line.font_families = font_families_of(families->first);
  }
  return screen;
}

std::optional<platform::LoadingScreen> loading_screen_for(const AssetBundle& bundle,
                                                          std::string_view start_url) {
  if (!is_private_origin(start_url)) return std::nullopt;
  const auto page = serving::resolve_asset(bundle, serving::request_path(start_url));
  if (!page || !page->content_type.starts_with("text/html")) return std::nullopt;
  const std::string_view html(reinterpret_cast<const char*>(page->body.data()), page->body.size());
  auto screen = loading_screen_of(html, start_url);
  if (!screen) {
    log::debug("no loading screen of the window's own: " + screen.error());
    return std::nullopt;
  }
  return std::move(*screen);
}

}  // namespace morva::webview
