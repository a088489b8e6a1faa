#include "webview/context_menu.hpp"

#include <gtest/gtest.h>

namespace morva::webview {
namespace {

using enum platform::ContextMenuItem;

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

TEST(ContextMenu, KeepsItemsItDoesNotKnow) { EXPECT_TRUE(keeps_context_menu_item(kOther)); }

}  // namespace
}  // namespace morva::webview
