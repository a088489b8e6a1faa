/*
 * Decides whether the root's, the body's and the child's computed styles are simple enough for the
 * loading line to be placed with certainty. reads_only_known refuses any property outside a set
 * the look reads or a set held inert. centres_its_child requires a full-height flex body that
 * centres both ways, with no margin or padding on html or body. is_symmetric requires equal
 * opposite margins and paddings once lengths are resolved.
 */
#include "webview/loading_layout.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "webview/loading_values.hpp"

namespace morva::webview::loading {
namespace {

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
  // Every transition longhand counts as inert, like the shorthand.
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
  // Container properties count only for the root and the body; on the child, a background or a
  // height makes the check fail.
  return kText.contains(property) || kBox.contains(property) ||
         (container && kContainer.contains(property));
}

// No margin and no padding on any side; `margin_initial` is the element's own margin where none
// is declared.
bool has_zero_box(const Computed& c, std::string_view margin_initial) {
  for (const char* side : {"top", "right", "bottom", "left"}) {
    // Undeclared padding counts as 0 and an undeclared margin as the given initial; keyword
    // compares trimmed lower-case text.
    if (!is_zero_length(keyword(c, std::string("margin-") + side, margin_initial)) ||
        !is_zero_length(keyword(c, std::string("padding-") + side, "0"))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool reads_only_known(const Computed& declared, bool container) {
  return std::ranges::all_of(declared, [&](const auto& entry) {
    return is_read(entry.first, container) || is_inert(entry.first);
  });
}

bool centres_its_child(const Computed& html, const Computed& body) {
  const std::string height = keyword(body, "height", "auto");
  // The body fills the window with 100vh, or with 100% only where the root's height is itself 100%
  // or 100vh; any other value, auto included, fails.
  const bool fills =
      height == "100vh" || (height == "100%" && (keyword(html, "height", "auto") == "100%" ||
                                                 keyword(html, "height", "auto") == "100vh"));
  // The body's margin defaults to 8px, so a body with no margin declarations fails; html's
  // defaults to 0.
  return fills && has_zero_box(html, "0") && has_zero_box(body, "8px") &&
         keyword(body, "display", "block") == "flex" &&
         keyword(body, "align-items", "normal") == "center" &&
         keyword(body, "justify-content", "normal") == "center";
}

bool is_symmetric(const Computed& c, double font, double root) {
  for (const char* box : {"margin-", "padding-"}) {
    const std::string b(box);
    // length_of resolves each side against the font and root sizes; an undeclared side is 0, and a
    // side it gives no length for makes the box fail.
    auto side = [&](const char* s) { return length_of(keyword(c, b + s, "0"), font, root); };
    const auto top = side("top"), bottom = side("bottom"), left = side("left"),
               right = side("right");
    // Only opposite sides must agree: top 4px, bottom 4px, left 0, right 0 passes.
    if (!top || !bottom || !left || !right || *top != *bottom || *left != *right) return false;
  }
  return true;
}

bool is_plain_text_element(std::string_view tag) {
  // Any other tag, such as h1, fails.
  return tag == "p" || tag == "div" || tag == "span" || tag == "main" || tag == "section";
}

}  // namespace morva::webview::loading
