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

// Gives every frame of the view's pages the whole list in navigator.languages, from the start of
// each document. WebKit shows pages only the first of the user's languages there, on purpose (the
// less a page can read of its user, the less it can tell users apart), while Accept-Language
// carries them all; the chat reads the list to choose among its translations.
void show_all_languages(WebKitWebView* view, const std::vector<std::string>& tags);

}  // namespace morva::platform::gtk
