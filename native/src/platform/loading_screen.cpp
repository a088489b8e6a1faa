/*
 * Holds the pure decisions behind the native loading screen: which font families to hand the
 * toolkit, and whether a committed document is a different page from the start page.
 */
#include "platform/loading_screen.hpp"

namespace morva::platform {
namespace {

std::string_view document_address(std::string_view url) {
  // Drops a fragment and then one trailing slash, so "x/#a", "x/" and "x" all compare equal.
  if (const auto hash = url.find('#'); hash != std::string_view::npos) url = url.substr(0, hash);
  if (url.ends_with('/')) url.remove_suffix(1);
  return url;
}

bool is_interface_font(std::string_view family) {
  return family == "system-ui" || family == "-apple-system" || family == "BlinkMacSystemFont" ||
         family == "ui-sans-serif" || family == "-webkit-system-font";
}

bool is_generic(std::string_view family) {
  return family == "sans-serif" || family == "serif" || family == "monospace" ||
         family == "cursive" || family == "fantasy" || family == "ui-serif" ||
         family == "ui-monospace" || family == "ui-rounded" || family == "math" ||
         family == "emoji" || family == "fangsong";
}

}  // namespace

std::vector<std::string> toolkit_font_families(const std::vector<std::string>& page_families,
                                               std::string_view system_family) {
  std::vector<std::string> out;
  for (const auto& family : page_families) {
    // An interface font name ends the list. An empty system family falls back to sans-serif.
    if (is_interface_font(family)) {
      out.emplace_back(system_family.empty() ? "sans-serif" : system_family);
      return out;
    }
    out.push_back(family);
    if (is_generic(family)) return out;
  }
  // Reached only when no interface or generic name appeared. For example, ["Inter"] becomes
  // ["Inter", "sans-serif"].
  out.emplace_back("sans-serif");
  return out;
}

bool ends_loading_screen(const LoadingScreen& screen, std::string_view committed_url) {
  return document_address(committed_url) != document_address(screen.page_url);
}

}  // namespace morva::platform
