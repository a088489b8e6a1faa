#include "webview/loading_screen.hpp"

#include <string>
#include <utility>
#include <vector>

#include "base/log.hpp"
#include "base/try.hpp"
#include "base/url.hpp"
#include "serving/asset_server.hpp"
#include "webview/loading_css.hpp"
#include "webview/loading_layout.hpp"
#include "webview/loading_markup.hpp"
#include "webview/loading_text.hpp"
#include "webview/loading_values.hpp"

namespace morva::webview {
namespace {

using loading::Computed;
using platform::Colour;

// The canvas colour one element's style gives: none, or why it is not one the window can draw.
std::expected<std::optional<Colour>, std::string> background_of(const Computed& c) {
  for (const auto& [property, value] : c) {
    if (property.starts_with("background") && property != "background-color" &&
        property != "background") {
      return std::unexpected("the page's background has " + property);
    }
  }
  auto declared = loading::value_of(c, "background-color");
  if (const auto shorthand = loading::value_of(c, "background")) {
    // The shorthand and the longhand may both be set; the cascade kept each one's winner, so a
    // shorthand that is only a colour is read as one.
    if (!loading::colour_of(*shorthand)) {
      return std::unexpected("the page's background is not a colour");
    }
    if (!declared) declared = shorthand;
  }
  if (!declared) return std::nullopt;
  const auto colour = loading::colour_of(*declared);
  if (!colour) return std::unexpected("the page's background colour is not one this reads");
  if (colour->alpha == 0) return std::nullopt;
  return colour;
}

// The canvas shows the root's background, or else the body's.
std::expected<Colour, std::string> canvas_colour_of(const Computed& html, const Computed& body) {
  const auto root_background = MORVA_TRY(background_of(html));
  const auto body_background = MORVA_TRY(background_of(body));
  const auto background = root_background.has_value() ? root_background : body_background;
  if (!background) return std::unexpected("the page declares no background");
  return *background;
}

// The body's one child's text, where the markup leaves no doubt that it shows as one line.
std::optional<std::string> line_text_of(const loading::Markup& markup) {
  if (markup.children.size() != 1 || markup.stray_text || markup.child_has_elements) {
    return std::nullopt;
  }
  if (!loading::is_plain_text_element(markup.children.front().tag)) return std::nullopt;
  const auto text = loading::decode_references(markup.child_text);
  if (!text) return std::nullopt;
  std::string line = loading::collapse_spaces(*text);
  if (line.empty()) return std::nullopt;
  return line;
}

// The styles of the line's element and of the two it inherits from.
struct Chain {
  const Computed& html;
  const Computed& body;
  const Computed& child;
  std::vector<const Computed*> nearest_first() const { return {&child, &body, &html}; }
};

// Nothing declared that this reading does not take into account, and the line in the centre.
bool placed_for_certain(const Chain& chain) {
  return loading::reads_only_known(chain.html, true) &&
         loading::reads_only_known(chain.body, true) &&
         loading::reads_only_known(chain.child, false) &&
         loading::centres_its_child(chain.html, chain.body) &&
         loading::keyword(chain.html, "opacity", "1") == "1";
}

struct FontSizes {
  double root = 0;
  double body = 0;
  double child = 0;
};

// Font sizes down the chain: the root's against the engine's default, then each against its
// parent's.
std::optional<FontSizes> font_sizes_of(const Chain& chain) {
  const auto root =
      loading::font_size_of(loading::keyword(chain.html, "font-size", "medium"), 16, 16);
  if (!root) return std::nullopt;
  const auto body = loading::font_size_of(
      loading::value_of(chain.body, "font-size").value_or("1em"), *root, *root);
  if (!body) return std::nullopt;
  const auto child = loading::font_size_of(
      loading::value_of(chain.child, "font-size").value_or("1em"), *body, *root);
  if (!child) return std::nullopt;
  return FontSizes{*root, *body, *child};
}

// The text's colour, with the child's and the body's opacity folded into its alpha (the root's
// is 1: see placed_for_certain).
std::optional<Colour> line_colour_of(const Chain& chain) {
  const auto value = loading::inherited(chain.nearest_first(), "color");
  const auto colour = loading::colour_of(value ? value->first : "black");
  const auto child_opacity = loading::fraction_of(loading::keyword(chain.child, "opacity", "1"));
  const auto body_opacity = loading::fraction_of(loading::keyword(chain.body, "opacity", "1"));
  if (!colour || !child_opacity || !body_opacity) return std::nullopt;
  Colour out = *colour;
  out.alpha = colour->alpha * *child_opacity * *body_opacity;
  return out;
}

// Letter spacing inherits as a length: its ems are the declaring element's.
std::optional<double> letter_spacing_of(const Chain& chain, const FontSizes& sizes) {
  const auto spacing = loading::inherited(chain.nearest_first(), "letter-spacing");
  if (!spacing) return 0.0;
  const double nearest_first[] = {sizes.child, sizes.body, sizes.root};
  return loading::length_of(spacing->first, nearest_first[spacing->second], sizes.root);
}

// The line, only where the page leaves no doubt about where and how it shows.
std::optional<platform::LoadingText> line_of(const loading::Markup& markup,
                                             const std::vector<loading::Rule>& rules,
                                             const Computed& html_style,
                                             const Computed& body_style) {
  auto text = line_text_of(markup);
  if (!text) return std::nullopt;
  const Computed child_style =
      loading::cascade(rules, {&markup.html, &markup.body, &markup.children.front()});
  const Chain chain{html_style, body_style, child_style};
  if (!placed_for_certain(chain)) return std::nullopt;
  const auto sizes = font_sizes_of(chain);
  if (!sizes || sizes->child <= 0 ||
      !loading::is_symmetric(child_style, sizes->child, sizes->root)) {
    return std::nullopt;
  }
  const auto colour = line_colour_of(chain);
  const auto spacing = letter_spacing_of(chain, *sizes);
  if (!colour || !spacing) return std::nullopt;
  platform::LoadingText line;
  line.text = std::move(*text);
  line.colour = *colour;
  line.font_size_px = sizes->child;
  line.letter_spacing_px = *spacing;
  if (const auto families = loading::inherited(chain.nearest_first(), "font-family")) {
    line.font_families = loading::font_families_of(families->first);
  }
  return line;
}

}  // namespace

std::expected<platform::LoadingScreen, std::string> loading_screen_of(std::string_view html,
                                                                      std::string_view page_url) {
  const loading::Markup markup = loading::read_markup(html);
  if (!markup.has_body) return std::unexpected("the page has no body element");
  const auto rules = loading::read_rules(markup.css);
  const Computed html_style = loading::cascade(rules, {&markup.html});
  const Computed body_style = loading::cascade(rules, {&markup.html, &markup.body});
  const Colour background = MORVA_TRY(canvas_colour_of(html_style, body_style));

  platform::LoadingScreen screen;
  screen.page_url = page_url;
  // What the engine shows under a background that lets some through: its own, white.
  screen.background = loading::over_white(background);
  if (auto line = line_of(markup, rules, html_style, body_style)) screen.line = std::move(*line);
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
