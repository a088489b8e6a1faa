#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/loading_screen.hpp"

// The values of the start page's declarations the loading screen reads: colours, opacities,
// lengths, font sizes and font families.
namespace morva::webview::loading {

std::optional<double> number(std::string_view text);

// A number followed by its unit ("15px" → {15, "px"}).
std::optional<std::pair<double, std::string>> dimension(std::string_view text);

// A colour channel, rounded and held to 0–255.
std::uint8_t channel(double value);

// A colour by name, in hex or as rgb()/rgba(); nullopt for any other form.
std::optional<platform::Colour> colour_of(std::string_view text);

// An opacity, 0 to 1.
std::optional<double> fraction_of(std::string_view text);

// A font size in CSS pixels, relative to the parent's and the root's.
std::optional<double> font_size_of(std::string_view text, double parent, double root);

// A length in CSS pixels for an element whose font size is `font` ("normal" is 0).
std::optional<double> length_of(std::string_view text, double font, double root);

bool is_zero_length(std::string_view text);

std::vector<std::string> font_families_of(std::string_view text);

// The colour as it shows over white.
platform::Colour over_white(platform::Colour c);

}  // namespace morva::webview::loading
