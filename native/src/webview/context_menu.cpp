/*
 * Decides what a page's context menu may show in a Morva window: it drops the items listed for
 * removal and offers opening in the browser only for links whose parsed scheme is web, mail or
 * telephone.
 */
#include "webview/context_menu.hpp"

#include "base/bytes.hpp"
#include "base/url.hpp"

namespace morva::webview {

bool keeps_context_menu_item(platform::ContextMenuItem item) {
  using enum platform::ContextMenuItem;
  switch (item) {
    case kOpenLink:
    case kOpenLinkInNewWindow:
    case kDownloadLinkedFile:
    case kOpenImageInNewWindow:
    case kDownloadImage:
    case kOpenFrameInNewWindow:
    case kOpenVideoInNewWindow:
    case kOpenAudioInNewWindow:
    case kDownloadVideo:
    case kDownloadAudio:
    case kInspectElement:
      return false;
    // Any item not listed above falls here and stays in the menu.
    default:
      return true;
  }
}

bool offers_open_in_browser(std::string_view link) {
  const auto url = Url::parse(link);
  if (!url) return false;
  for (const std::string_view scheme : {"http", "https", "mailto", "tel"}) {
    if (equals_ascii_ci(url->scheme, scheme)) return true;
  }
  return false;
}

}  // namespace morva::webview
