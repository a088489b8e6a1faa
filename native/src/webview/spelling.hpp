#pragma once

#include <string>
#include <vector>

namespace morva::webview {

// The languages to check spelling in, from the user's locale names in order of preference
// ("de_DE.UTF-8", "de_DE", "de", "C"…): dictionary names such as "de_DE", without encoding or
// modifier, each once, and none for the C or POSIX locale.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

}  // namespace morva::webview
