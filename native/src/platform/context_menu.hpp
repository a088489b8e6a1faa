#pragma once

// The items of a web view's context menu, as the core sees them: the engine's stock actions that
// Morva has a view on. The backend maps the engine's items onto these; whatever else the engine
// offers arrives as kOther. Separators are the backend's to arrange and never reach the core.

#include <string_view>

namespace morva::platform {

// The item Morva adds to a link's menu: the link opened by the desktop's default handler.
inline constexpr std::string_view kOpenLinkInBrowserLabel = "Open Link in Browser";

enum class ContextMenuItem {
  // On a link.
  kOpenLink,
  kOpenLinkInNewWindow,
  kDownloadLinkedFile,
  kCopyLinkAddress,
  // On an image.
  kOpenImageInNewWindow,
  kDownloadImage,
  kCopyImage,
  kCopyImageAddress,
  // On a frame, a video or an audio element.
  kOpenFrameInNewWindow,
  kOpenVideoInNewWindow,
  kOpenAudioInNewWindow,
  kDownloadVideo,
  kDownloadAudio,
  kCopyVideoAddress,
  kCopyAudioAddress,
  // Editing.
  kCut,
  kCopy,
  kPaste,
  kPasteAsPlainText,
  kDelete,
  kSelectAll,
  kInsertEmoji,
  // Spelling.
  kSpellingGuess,
  kNoGuessesFound,
  kIgnoreSpelling,
  kLearnSpelling,
  kIgnoreGrammar,
  // Developer tools.
  kInspectElement,
  kOther,
};

}  // namespace morva::platform
