/*
 * Parses the CSS values the loading screen reads from the start page. dimension splits a number
 * from its unit and underlies the readers of lengths, font sizes, opacities and colour channels.
 * colour_of trims and lowercases its input, then tries named colours, hex and rgb()/rgba() in
 * turn. Each reader gives nullopt for any form it does not take.
 */
#include "webview/loading_values.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "base/text.hpp"
#include "webview/loading_text.hpp"

namespace morva::webview::loading {
namespace {

using platform::Colour;

std::optional<Colour> named_colour(const std::string& name) {
  // Names arrive already lowercased from colour_of; a name outside this table that is not
  // "transparent" ends as nullopt, since it matches neither the hex form nor the rgb() form.
  static const std::map<std::string_view, std::uint32_t> kNamed = {
      {"black", 0x000000},   {"silver", 0xc0c0c0}, {"gray", 0x808080}, {"grey", 0x808080},
      {"white", 0xffffff},   {"maroon", 0x800000}, {"red", 0xff0000},  {"purple", 0x800080},
      {"fuchsia", 0xff00ff}, {"green", 0x008000},  {"lime", 0x00ff00}, {"olive", 0x808000},
      {"yellow", 0xffff00},  {"navy", 0x000080},   {"blue", 0x0000ff}, {"teal", 0x008080},
      {"aqua", 0x00ffff},    {"orange", 0xffa500}};
  if (name == "transparent") return Colour{0, 0, 0, 0.0};
  const auto it = kNamed.find(name);
  if (it == kNamed.end()) return std::nullopt;
  return Colour{channel(it->second >> 16), channel((it->second >> 8) & 0xFF),
                channel(it->second & 0xFF), 1.0};
}

// #rgb, #rgba, #rrggbb or #rrggbbaa, without its '#'.
std::optional<Colour> hex_colour(std::string_view hex) {
  if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) {
    return std::nullopt;
  }
  const bool short_form = hex.size() <= 4;
  const std::size_t digits = short_form ? 1 : 2;
  // Alpha starts at 255, so the three- and six-digit forms come out opaque.
  std::array<double, 4> parts = {0, 0, 0, 255};
  for (std::size_t k = 0; k * digits < hex.size(); ++k) {
    unsigned v = 0;
    const char* first = hex.data() + k * digits;
    const auto [ptr, ec] = std::from_chars(first, first + digits, v, 16);
    if (ec != std::errc() || ptr != first + digits) return std::nullopt;
    // A short-form digit is doubled by multiplying by 17: "8" gives 136 (0x88) and "f" gives 255.
    parts[k] = short_form ? v * 17 : v;
  }
  return Colour{channel(parts[0]), channel(parts[1]), channel(parts[2]), parts[3] / 255.0};
}

struct ColourArguments {
  std::vector<std::string_view> channels;
  std::string_view alpha;  // empty where none is given
};

// What is inside rgb( … ): "r, g, b[, a]", or "r g b[ / a]".
ColourArguments colour_arguments(std::string_view inner) {
  ColourArguments out;
  if (inner.find(',') != std::string_view::npos) {
    out.channels = split_top_level(inner, ',');
    // Only four comma parts carry an alpha; any other count stays in channels, and
    // rgb_function_colour rejects it because it wants exactly three.
    if (out.channels.size() == 4) {
      out.alpha = out.channels.back();
      out.channels.pop_back();
    }
    return out;
  }
  if (const auto slash = inner.find('/'); slash != std::string_view::npos) {
    out.alpha = inner.substr(slash + 1);
    inner = inner.substr(0, slash);
  }
  // Repeated spaces give empty parts, which are dropped so that "255  0 0" still has three
  // channels.
  for (auto p : split_top_level(inner, ' ')) {
    if (!trimmed(p).empty()) out.channels.push_back(p);
  }
  return out;
}

// One of red, green and blue: 0 to 255, or a percentage of 255. Scaled as 255 / 100 rather than
// by 2.55, which is just under 2.55 in binary and would round 50% down to 127.
std::optional<double> channel_value(std::string_view text) {
  const auto d = dimension(text);
  if (!d || (!d->second.empty() && d->second != "%")) return std::nullopt;
  return d->second == "%" ? d->first * 255 / 100 : d->first;
}

// rgb( … ) or rgba( … ), in lower case.
std::optional<Colour> rgb_function_colour(std::string_view value) {
  const bool rgba = value.starts_with("rgba(");
  if (!(rgba || value.starts_with("rgb(")) || !value.ends_with(')')) return std::nullopt;
  const std::size_t open = rgba ? 5 : 4;
  // Strips "rgb(" or "rgba(" and the closing parenthesis; either name takes either argument form,
  // so "rgb(255 0 0 / 50%)" reads as red at alpha 0.5.
  const ColourArguments args = colour_arguments(value.substr(open, value.size() - open - 1));
  if (args.channels.size() != 3) return std::nullopt;
  std::array<double, 3> rgb{};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto v = channel_value(args.channels[k]);
    if (!v) return std::nullopt;
    rgb[k] = *v;
  }
  double alpha = 1.0;
  if (!trimmed(args.alpha).empty()) {
    const auto a = fraction_of(args.alpha);
    if (!a) return std::nullopt;
    alpha = *a;
  }
  return Colour{channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), alpha};
}

}  // namespace

std::optional<double> number(std::string_view text) {
  text = trimmed(text);
  // from_chars takes a leading minus but not a plus, so the plus is removed first; "inf" and "nan"
  // parse but the finiteness test refuses them.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::pair<double, std::string>> dimension(std::string_view text) {
  text = trimmed(text);
  std::size_t split = text.size();
  // Scans back over letters and '%' to find the unit: "15px" splits at 2 into 15 and "px", while a
  // bare "px" leaves an empty number and fails.
  while (split > 0 &&
         (std::isalpha(static_cast<unsigned char>(text[split - 1])) || text[split - 1] == '%')) {
    --split;
  }
  const auto value = number(text.substr(0, split));
  if (!value) return std::nullopt;
  return std::pair{*value, ascii_lower(text.substr(split))};
}

std::uint8_t channel(double value) {
  // Clamping before rounding holds out-of-range input at the ends: 300 gives 255, and 127.5 rounds
  // to 128.
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

std::optional<Colour> colour_of(std::string_view text) {
  const std::string value = ascii_lower(trimmed(text));
  if (const auto named = named_colour(value)) return named;
  if (value.starts_with('#')) return hex_colour(std::string_view(value).substr(1));
  return rgb_function_colour(value);
}

std::optional<double> fraction_of(std::string_view text) {
  const auto d = dimension(text);
  if (!d || (!d->second.empty() && d->second != "%")) return std::nullopt;
  // Percentages are divided by 100 and the result held to 0–1: "50%" gives 0.5 and "2" gives 1.
  return std::clamp(d->second == "%" ? d->first / 100 : d->first, 0.0, 1.0);
}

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
  // Points are 96/72 pixels, so 12pt gives 16px.
  if (d->second == "pt") return d->first * 96 / 72;
  if (d->second == "em") return d->first * parent;
  if (d->second == "rem") return d->first * root;
  if (d->second == "%") return d->first * parent / 100;
  // A unitless number is taken only as 0; any unit not listed here, such as vw, gives nullopt.
  if (d->second.empty() && d->first == 0) return 0.0;
  return std::nullopt;
}

std::optional<double> length_of(std::string_view text, double font, double root) {
  const std::string value = ascii_lower(trimmed(text));
  // Unlike font_size_of, this lets negative values through, and a percentage gives nullopt.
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
  // The font sizes of 16 make no difference to a zero; "normal" also reads as 0 but is not counted
  // as a zero length.
  const auto v = length_of(text, 16, 16);
  return v && *v == 0 && ascii_lower(trimmed(text)) != "normal";
}

std::vector<std::string> font_families_of(std::string_view text) {
  std::vector<std::string> out;
  for (auto part : split_top_level(text, ',')) {
    std::string_view name = trimmed(part);
    // Matching outer quotes are stripped and inner spaces collapsed: '"Open  Sans", serif' gives
    // "Open Sans" and "serif"; empty entries are dropped.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front()) {
      name = name.substr(1, name.size() - 2);
    }
    if (!name.empty()) out.emplace_back(collapse_spaces(name));
  }
  return out;
}

Colour over_white(Colour c) {
  // Blends each channel as v·a + 255·(1 − a): black at alpha 0.5 gives 127.5, rounded to 128, and
  // the result is opaque.
  auto mix = [&](std::uint8_t v) { return channel(v * c.alpha + 255 * (1 - c.alpha)); };
  return Colour{mix(c.red), mix(c.green), mix(c.blue), 1.0};
}

}  // namespace morva::webview::loading
