#include "webview/context_menu.hpp"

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
    default:
      return true;
  }
}

}  // namespace morva::webview
