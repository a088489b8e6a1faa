/*
 * Tests the conversion of POSIX locale names to web language tags. Also tests how the locale
 * variables are chosen to give the page language list and the spelling dictionaries. LANGUAGE wins
 * when it yields any tag; otherwise the first of LC_ALL, LC_MESSAGES and LANG that is set decides.
 */
#include "webview/languages.hpp"

#include <gtest/gtest.h>

namespace morva::webview {
namespace {

using Strings = std::vector<std::string>;

TEST(Languages, LocaleNamesBecomeTags) {
  // Language is lower-cased, region upper-cased and the codeset dropped. @latin and @cyrillic
  // become a script placed before the region, so sr_RS@latin gives sr-Latn-RS; other modifiers
  // become a trailing variant. C, POSIX, paths, digits in the language, and one-letter, too-long
  // or empty parts give no tag.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"pt_BR.UTF-8", "pt-BR"},
      {"de_DE", "de-DE"},
      {"de", "de"},
      {"de_DE.ISO-8859-15@euro", "de-DE"},
      {"sr@latin", "sr-Latn"},
      {"sr_RS@latin", "sr-Latn-RS"},
      {"uz_UZ.UTF-8@cyrillic", "uz-Cyrl-UZ"},
      {"ca_ES.UTF-8@valencia", "ca-ES-valencia"},
      {"ast_ES", "ast-ES"},
      {"es_419", "es-419"},
      {"EN_us", "en-US"},
      {"pt-BR", "pt-BR"},  // a web tag in LANGUAGE
      {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},
      {"", std::nullopt},
      {"e", std::nullopt},
      {"english", std::nullopt},
      {"en_USA", std::nullopt},
      {"en_", std::nullopt},
      {"/usr/share/locale/de", std::nullopt},
      {"d1_DE", std::nullopt},
  };
  for (const auto& [name, tag] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(language_tag(name), tag);
  }
}

TEST(Languages, TheFirstSetVariableGivesTheListForPagesAndSpelling) {
  struct Case {
    const char* what;
    platform::LocaleVariables variables;
    Strings tags;
    Strings dictionaries;
  };
  // Dictionaries keep underscores and add the bare language after a regional entry unless it is
  // already listed. For example, pt_BR:pt:en_GB gives pt_BR, pt, en_GB and then en, with pt not
  // repeated.
  const Case cases[] = {
      {"LANGUAGE is a list, before the locale",
       {.language = "de:fr", .lang = "de_DE.UTF-8"},
       {"de", "fr"},
       {"de", "fr"}},
      {"LANGUAGE with regions",
       {.language = "pt_BR:pt:en_GB", .lang = "pt_BR.UTF-8"},
       {"pt-BR", "pt", "en-GB"},
       {"pt_BR", "pt", "en_GB", "en"}},
      {"repeats and empty entries go",
       {.language = "de_DE::de_DE.UTF-8:de"},
       {"de-DE", "de"},
       {"de_DE", "de"}},
      {"C entries in LANGUAGE are passed over", {.language = "C:fr"}, {"fr"}, {"fr"}},
      {"a LANGUAGE of only C defers to the locale",
       {.language = "C", .lang = "it_IT.UTF-8"},
       {"it-IT"},
       {"it_IT", "it"}},
      {"LC_ALL before LC_MESSAGES and LANG",
       {.lc_all = "fi_FI.UTF-8", .lc_messages = "sv_SE.UTF-8", .lang = "da_DK.UTF-8"},
       {"fi-FI"},
       {"fi_FI", "fi"}},
      {"LC_MESSAGES before LANG",
       {.lc_messages = "sv_SE.UTF-8", .lang = "da_DK.UTF-8"},
       {"sv-SE"},
       {"sv_SE", "sv"}},
      {"LANG alone", {.lang = "sr_RS.UTF-8@latin"}, {"sr-Latn-RS"}, {"sr_RS", "sr"}},
      {"the C locale reads American English and checks nothing", {.lang = "C"}, {"en-US"}, {}},
      {"so does POSIX", {.lc_all = "POSIX", .lang = "de_DE.UTF-8"}, {"en-US"}, {}},
      {"so does C.UTF-8", {.lang = "C.UTF-8"}, {"en-US"}, {}},
      {"and nothing set at all", {}, {"en-US"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With a C or POSIX locale or nothing set, pages still get en-US but no dictionary is listed.
    const auto languages = user_languages(c.variables);
    EXPECT_EQ(languages.tags, c.tags);
    EXPECT_EQ(languages.dictionaries, c.dictionaries);
  }
}

}  // namespace
}  // namespace morva::webview
