#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace morva::webview {

// The languages pages are given and spelling is checked in, both from the one list of the user's
// languages, so that the two never disagree.
struct UserLanguages {
  // BCP 47 tags, most wanted first: `navigator.languages` and the Accept-Language header. Never
  // empty: a user with no language of their own (the C locale) reads American English, as the
  // web assumes of a browser that says nothing.
  std::vector<std::string> tags;
  // Spelling dictionary names ("de_DE", then the plain language "de" that a dictionary for
  // another region can stand in for), each once; none for the C locale: no checking.
  std::vector<std::string> dictionaries;
};

// The user's languages are the first of these that is set, as GLib reads them: LANGUAGE (a
// colon list of locale names, most wanted first), LC_ALL, LC_MESSAGES, LANG. Names that are not
// a language (C, POSIX, nonsense) are passed over; a LANGUAGE with none left defers to the rest.
UserLanguages user_languages(const platform::LocaleVariables& variables);

// The BCP 47 tag of one locale name, language[_TERRITORY][.codeset][@modifier]: "pt_BR.UTF-8"
// is "pt-BR", "sr_RS@latin" is "sr-Latn-RS", "ca_ES@valencia" is "ca-ES-valencia". None for C,
// POSIX and anything that is not a locale name.
std::optional<std::string> language_tag(std::string_view locale_name);

}  // namespace morva::webview
