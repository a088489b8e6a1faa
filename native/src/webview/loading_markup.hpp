#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The start page's markup as the loading screen reads it: its style sheets and the three elements
// the screen is made of (the root, the body and the body's one child).
namespace morva::webview::loading {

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

Markup read_markup(std::string_view html);

// The text with its character references replaced; nullopt for one this reading does not know.
std::optional<std::string> decode_references(std::string_view text);

}  // namespace morva::webview::loading
