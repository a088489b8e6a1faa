/*
 * Turns locale names into spelling languages, keeping their order of preference.
 */
#include "webview/spelling.hpp"

#include <algorithm>

namespace morva::webview {

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> out;
  for (const auto& name : locale_names) {
    // Cuts at the first dot or at-sign, so "de_DE.UTF-8" gives "de_DE" and "C.UTF-8" gives "C",
    // which is then skipped.
    std::string language = name.substr(0, name.find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX") continue;
    if (std::find(out.begin(), out.end(), language) == out.end())
      out.push_back(std::move(language));
  }
  return out;
}

}  // namespace morva::webview
