/*
 * Checks the webview's context-menu filter from two sides. keeps_context_menu_item decides which
 * built-in menu items survive. offers_open_in_browser decides which link addresses get an entry
 * for opening in the browser. Each loop streams the failing case, either the item's integer value
 * or the link text, so a failure names the exact input.
 */
#include "webview/context_menu.hpp"

#include <gtest/gtest.h>

namespace morva::webview {
namespace {

using enum platform::ContextMenuItem;

// Every item in this list must be refused; one that slips through is reported by its enum's
// integer value.
TEST(ContextMenu, RefusesWhatMorvaNeverDoes) {
  // New windows, downloads, the inspector, and loading a link in place of the app's page.
  for (auto item : {kOpenLink, kOpenLinkInNewWindow, kDownloadLinkedFile, kOpenImageInNewWindow,
                    kDownloadImage, kOpenFrameInNewWindow, kOpenVideoInNewWindow,
                    kOpenAudioInNewWindow, kDownloadVideo, kDownloadAudio, kInspectElement})
    EXPECT_FALSE(keeps_context_menu_item(item)) << static_cast<int>(item);
}

TEST(ContextMenu, KeepsEditingCopyingAndSpelling) {
  for (auto item :
       {kCopyLinkAddress, kCopyImage, kCopyImageAddress, kCopyVideoAddress, kCopyAudioAddress, kCut,
        kCopy, kPaste, kPasteAsPlainText, kDelete, kSelectAll, kInsertEmoji, kSpellingGuess,
        kNoGuessesFound, kIgnoreSpelling, kLearnSpelling, kIgnoreGrammar})
    EXPECT_TRUE(keeps_context_menu_item(item)) << static_cast<int>(item);
}

// kOther covers items the filter has no case for, and the rule is to keep them rather than drop
// them.
TEST(ContextMenu, KeepsItemsItDoesNotKnow) { EXPECT_TRUE(keeps_context_menu_item(kOther)); }

// http and https in any letter case, mailto and tel are offered; any other scheme, a relative
// path, empty text and an address containing a space are not.
TEST(ContextMenu, OffersOpeningInTheBrowserForTheLinksAClickHandsOver) {
  const struct {
    const char* link;
    bool offered;
  } cases[] = {
      {"https://example.com/a?b=c", true}, {"http://127.0.0.1:8080/", true},
      {"HTTPS://EXAMPLE.COM/", true},      {"mailto:ada@example.com", true},
      {"tel:+442079460000", true},         {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},       {"morva://localhost/index.html", false},
      {"data:text/html,hi", false},        {"ftp://example.com/", false},
      {"/relative/path", false},           {"", false},
      {"https://exa mple.com/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(offers_open_in_browser(c.link), c.offered) << c.link;
}

}  // namespace
}  // namespace morva::webview
