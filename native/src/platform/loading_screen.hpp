#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The loading screen as the window draws it natively, before the web view has painted anything:
// the start page's own background, and its one line of text centred in the same font size and
// colour. The window shows it from its first frame, so a start never flashes the toolkit's light
// window background; once the page's process paints the start page over it, the two look the same.
namespace morva::platform {

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  double alpha = 1.0;  // 0 (transparent) to 1 (opaque)
  bool operator==(const Colour&) const = default;
};

struct LoadingText {
  std::string text;  // UTF-8, one line
  Colour colour;     // the page's colour with its opacity folded into alpha
  double font_size_px = 16;
  double letter_spacing_px = 0;
  // Families most wanted first, as the page lists them; generic names (sans-serif) as written.
  std::vector<std::string> font_families;
  bool operator==(const LoadingText&) const = default;
};

struct LoadingScreen {
  // The address of the page it stands in for: the screen ends when another document commits.
  std::string page_url;
  Colour background;  // always opaque
  // The line centred in the window; empty when the page's text could not be placed for certain,
  // and then only the background is drawn.
  LoadingText line;
  bool operator==(const LoadingScreen&) const = default;
};

// The font families to ask the toolkit for, so that it picks the font the engine draws the page
// in. The engine stops at the first family of the page's list that is installed or generic (a
// generic name always resolves), so nothing after a generic name is asked for; the interface font
// names (system-ui and its vendor spellings) are the desktop's interface font, `system_family`;
// a page that names no family gets the engine's default, sans-serif.
std::vector<std::string> toolkit_font_families(const std::vector<std::string>& page_families,
                                               std::string_view system_family);

// Whether a document that committed at `committed_url` ends the loading screen: any document but
// the start page itself (the start page reloaded keeps it). Addresses that differ only by a
// trailing "/" or a fragment name the same document.
bool ends_loading_screen(const LoadingScreen& screen, std::string_view committed_url);

}  // namespace morva::platform
