#pragma once

#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace morva::platform::gtk {

// The user's language settings from the environment, where the desktop session puts them.
LocaleVariables locale_variables();

// Gives the context's pages the user's languages (BCP 47 tags, for navigator.languages and the
// Accept-Language header) and checks spelling in `dictionaries` (none: no checking). Before the
// context's first view: the network and page processes take the languages when they start.
void use_languages(WebKitWebContext* context, const std::vector<std::string>& tags,
                   const std::vector<std::string>& dictionaries);

}  // namespace morva::platform::gtk
