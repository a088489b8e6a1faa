#pragma once

#include <string_view>

#include "platform/context_menu.hpp"

namespace morva::webview {

// Whether a page's context menu keeps `item`. The menu offers only what works in a Morva window:
// editing, copying (addresses too) and spelling. Opening in a new window, downloading and the
// inspector are refused everywhere else, so their items are taken out; so is opening a link in
// place, which would load it in the app's own window where a click on it hands it to the
// desktop. Items Morva does not know are kept.
bool keeps_context_menu_item(platform::ContextMenuItem item);

// Whether a link's menu offers to open it in the browser: for web, mail and telephone links,
// the ones a click hands to the desktop too. `link` is the engine's absolute address.
bool offers_open_in_browser(std::string_view link);

}  // namespace morva::webview
