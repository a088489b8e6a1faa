/*
 * Reads an HTML page in one forward pass for what the loading screen needs: the html and body
 * elements, the body's direct children, the text and any elements inside the first child while it
 * is the only one, and the text of every style element. MarkupReader keeps a stack of open tag
 * names and the depth at which the body opened. Each piece of text and each tag is therefore
 * classed as outside the body, directly in it, or inside a child. decode_references separately
 * turns character references into UTF-8 and gives nothing if any reference is unknown.
 */
#include "webview/loading_markup.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <map>
#include <set>

#include "base/text.hpp"
#include "webview/loading_text.hpp"

namespace morva::webview::loading {
namespace {

// Standard UTF-8 by code point range: U+2026 is below 0x10000 and becomes the three bytes E2 80
// A6.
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

// The code point a reference's name (what comes between '&' and ';') stands for.
std::optional<std::uint32_t> reference_code(std::string_view name) {
  static const std::map<std::string_view, std::uint32_t> kNamed = {
      {"amp", '&'},   {"lt", '<'},        {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
      {"nbsp", 0xA0}, {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"middot", 0xB7}};
  // Named references are looked up exactly, so "AMP" is refused.
  if (!name.starts_with('#')) {
    const auto it = kNamed.find(name);
    if (it == kNamed.end()) return std::nullopt;
    return it->second;
  }
  // "#x41" and "#X41" are read as hex and "#65" as decimal; each gives 'A'.
  const bool hex = name.size() > 1 && ascii_lower(name[1]) == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  std::uint32_t code = 0;
  const auto [ptr, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  // Refused are no digits (as in "#x"), trailing characters such as the 'a' in decimal "#12a",
  // overflow, zero, anything past U+10FFFF and surrogate halves, so append_utf8 only receives
  // scalar values.
  if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || code == 0 ||
      code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  return code;
}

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

bool is_tag_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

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
        // An unclosed quote runs the value to the end of the tag's text.
        value = text.substr(i, stop - i);
        i = stop + 1;
      } else {
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        value = text.substr(start, i - start);
      }
    }
    // The first occurrence of an attribute wins and later duplicates are dropped; an empty name,
    // as left by a stray '=', is never stored.
    if (!name.empty() && !out.contains(name)) out.emplace(std::move(name), std::move(value));
  }
  return out;
}

Element element_of(std::string tag, std::string_view attributes) {
  Element e;
  e.tag = std::move(tag);
  auto attrs = read_attributes(attributes);
  // A missing id, style or class reads as an empty string through the map's operator[].
  e.id = attrs["id"];
  e.style = attrs["style"];
  const std::string classes = attrs["class"];
  // Classes are split on whitespace runs, so "a  b " gives "a" and "b".
  std::size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && is_space(classes[i])) ++i;
    const std::size_t start = i;
    while (i < classes.size() && !is_space(classes[i])) ++i;
    if (i > start) e.classes.emplace_back(classes.substr(start, i - start));
  }
  return e;
}

// Reads the page in one pass, one method per construct, keeping the elements open at each point.
class MarkupReader {
 public:
  explicit MarkupReader(std::string_view html) : html_(html) {}

  // Callable once, on a temporary, because it moves the gathered markup out.
  Markup read() && {
    while (i_ < html_.size()) {
      if (html_[i_] != '<') {
        read_text();
      } else if (html_.substr(i_).starts_with("<!--")) {
        skip_comment();
      } else if (!read_tag()) {
        break;
      }
    }
    return std::move(out_);
  }

 private:
  bool in_body() const { return body_depth_ != 0; }
  bool in_body_child() const { return in_body() && open_.size() > body_depth_; }

  void read_text() {
    const auto next = html_.find('<', i_);
    const std::size_t stop = next == std::string_view::npos ? html_.size() : next;
    const std::string_view text = html_.substr(i_, stop - i_);
    i_ = stop;
    // Text outside the body and text that is only whitespace are ignored.
    if (!in_body() || trimmed(text).empty()) return;
    // Text directly in the body sets stray_text. Deeper text is kept, untrimmed, only while the
    // body has exactly one child, so it collects that child's text, nested elements included.
    if (open_.size() == body_depth_) {
      out_.stray_text = true;
    } else if (out_.children.size() == 1) {
      out_.child_text += text;
    }
  }

  void skip_comment() {
    const auto end = html_.find("-->", i_ + 4);
    i_ = end == std::string_view::npos ? html_.size() : end + 3;
  }

  // A start or end tag; false for one that never ends, which ends the reading.
  bool read_tag() {
    const bool closing = i_ + 1 < html_.size() && html_[i_ + 1] == '/';
    const std::size_t name_start = i_ + (closing ? 2 : 1);
    std::size_t name_end = name_start;
    while (name_end < html_.size() && is_tag_name_char(html_[name_end])) ++name_end;
    const auto tag_end = html_.find('>', name_end);
    if (tag_end == std::string_view::npos) return false;
    std::string name = ascii_lower(html_.substr(name_start, name_end - name_start));
    i_ = tag_end + 1;
    // A '<' with no tag name after it, as in "<!doctype html>", is skipped up to its '>'.
    if (name.empty()) return true;  // <!doctype …>, <?…>
    if (closing) {
      close_element(name);
    } else {
      open_element(std::move(name), html_.substr(name_end, tag_end - name_end), tag_end);
    }
    return true;
  }

  // Closes the nearest open element of that name and everything opened inside it.
  void close_element(const std::string& name) {
    const auto it = std::find(open_.rbegin(), open_.rend(), name);
    // rend() - it is one more than the match's index from the front. Closing "div" in [html, body,
    // div, p] gives 3, so resize(2) leaves [html, body]. An end tag with no open match changes
    // nothing.
    if (it != open_.rend()) open_.resize(static_cast<std::size_t>(open_.rend() - it) - 1);
    // Closing the body, or anything that held it, leaves the body, so later text and tags count as
    // outside it.
    if (open_.size() < body_depth_) body_depth_ = 0;
  }

  void open_element(std::string name, std::string_view attributes, std::size_t tag_end) {
    // Each body start tag replaces the recorded body and opens anew at the current depth.
    if (name == "body") return open_body(attributes);
    // The html element is recorded and then opened like any other tag.
    if (name == "html") out_.html = element_of(name, attributes);
    // Hidden-content elements and textarea are read as raw text and never pushed onto open_.
    if (is_hidden_content(name) || name == "textarea") return read_raw_text(name, attributes);
    note_in_body(name, attributes);
    // A tag ending in "/>" is noted as a child or inner element but opens nothing, like a void
    // element.
    const bool self_closing = tag_end > 0 && html_[tag_end - 1] == '/';
    if (!is_void(name) && !self_closing) open_.push_back(std::move(name));
  }

  void open_body(std::string_view attributes) {
    out_.body = element_of("body", attributes);
    out_.has_body = true;
    open_.emplace_back("body");
    body_depth_ = open_.size();
  }

  // An element inside the body: one of its children, or something inside the first of them.
  void note_in_body(const std::string& name, std::string_view attributes) {
    if (!in_body()) return;
    // A tag directly in the body becomes a child; a tag deeper inside, while only one child
    // exists, marks that child as holding elements.
    if (open_.size() == body_depth_) {
      out_.children.push_back(element_of(name, attributes));
    } else if (in_body_child() && out_.children.size() == 1) {
      out_.child_has_elements = true;
    }
  }

  // Raw text up to the element's end tag: nothing in it is markup.
  void read_raw_text(const std::string& name, std::string_view attributes) {
    const std::string end_tag = "</" + name;
    std::size_t end = i_;
    while (end < html_.size() && !starts_with_nocase(html_, end, end_tag)) ++end;
    // The text of every style element is kept, followed by a newline.
    if (name == "style") out_.css.append(html_.substr(i_, end - i_)).append("\n");
    if (name == "textarea") note_in_body(name, attributes);  // a text field shows, unlike the rest
    const auto close = html_.find('>', end);
    // Reading resumes after the end tag's '>'.
    i_ = close == std::string_view::npos ? html_.size() : close + 1;
  }

  std::string_view html_;
  std::size_t i_ = 0;
  Markup out_;
  std::vector<std::string> open_;  // the elements open at this point
  std::size_t body_depth_ = 0;     // open_.size() inside the body, 0 outside it
};

}  // namespace

Markup read_markup(std::string_view html) { return MarkupReader(html).read(); }

std::optional<std::string> decode_references(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const auto end = text.find(';', i);
    // A '&' with no later ';', or with an unknown name, makes the whole text undecodable.
    if (end == std::string_view::npos) return std::nullopt;
    const auto code = reference_code(text.substr(i + 1, end - i - 1));
    if (!code) return std::nullopt;
    append_utf8(out, *code);
    // i jumps to the ';' and the loop's ++i steps past it, so "a&amp;b" gives "a&b".
    i = end;
  }
  return out;
}

}  // namespace morva::webview::loading
