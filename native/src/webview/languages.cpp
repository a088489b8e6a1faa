#include "webview/languages.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.hpp"

namespace morva::webview {
namespace {

struct Locale {
  std::string language = {};  // lower case, two or three letters
  std::string script = {};    // title case, from the modifier
  std::string region = {};    // upper case letters, or three digits
  std::string variant = {};   // from the modifier
};

// Locale names are ASCII; the C library's character classes would follow the locale itself.
bool letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}
bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// glibc's modifiers that name a script or a variant; the rest (@euro, …) change nothing a page
// or a dictionary cares about.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kScripts = {{
    {"latin", "Latn"},
    {"cyrillic", "Cyrl"},
    {"devanagari", "Deva"},
    {"arabic", "Arab"},
}};
constexpr std::array<std::string_view, 1> kVariants = {"valencia"};

std::optional<Locale> parse_locale(std::string_view name) {
  const auto at = name.find('@');
  const std::string_view modifier = at == std::string_view::npos ? "" : name.substr(at + 1);
  name = name.substr(0, std::min(name.find('.'), at));
  // A tag written the web's way ("pt-BR") in LANGUAGE is taken too.
  const auto separator = name.find_first_of("_-");
  const std::string_view language = name.substr(0, separator);
  const std::string_view region =
      separator == std::string_view::npos ? "" : name.substr(separator + 1);

  if (language.size() < 2 || language.size() > 3 || !letters(language)) return std::nullopt;
  Locale out{.language = ascii_lower(language)};
  if (separator != std::string_view::npos) {
    if (region.size() == 2 && letters(region)) {
      out.region = ascii_upper(region);
    } else if (region.size() == 3 && digits(region)) {
      out.region = std::string(region);
    } else {
      return std::nullopt;
    }
  }
  const std::string lower_modifier = ascii_lower(modifier);
  for (const auto& [name_of_modifier, script] : kScripts) {
    if (lower_modifier == name_of_modifier) out.script = script;
  }
  for (const auto variant : kVariants) {
    if (lower_modifier == variant) out.variant = variant;
  }
  return out;
}

std::string tag_of(const Locale& locale) {
  std::string tag = locale.language;
  for (const std::string* part : {&locale.script, &locale.region, &locale.variant}) {
    if (!part->empty()) tag += "-" + *part;
  }
  return tag;
}

void add_once(std::vector<std::string>& list, std::string item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

std::vector<std::string_view> split_colons(std::string_view list) {
  std::vector<std::string_view> out;
  while (true) {
    const auto colon = list.find(':');
    out.push_back(list.substr(0, colon));
    if (colon == std::string_view::npos) return out;
    list.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<std::string> language_tag(std::string_view locale_name) {
  const auto locale = parse_locale(locale_name);
  if (!locale) return std::nullopt;
  return tag_of(*locale);
}

UserLanguages user_languages(const platform::LocaleVariables& variables) {
  UserLanguages out;
  const auto take = [&out](std::string_view name) {
    const auto locale = parse_locale(name);
    if (!locale) return;
    add_once(out.tags, tag_of(*locale));
    if (!locale->region.empty())
      add_once(out.dictionaries, locale->language + "_" + locale->region);
    add_once(out.dictionaries, locale->language);
  };
  for (const auto name : split_colons(variables.language)) take(name);
  // A LANGUAGE that names no language (unset, or only "C") leaves the choice to the locale.
  if (out.tags.empty()) {
    for (const std::string* value : {&variables.lc_all, &variables.lc_messages, &variables.lang}) {
      if (value->empty()) continue;
      take(*value);
      break;
    }
  }
  if (out.tags.empty()) out.tags.emplace_back("en-US");
  return out;
}

}  // namespace morva::webview
