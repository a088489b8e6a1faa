#pragma once

// The page scripts of pasting and copying (platform/clipboard.hpp tells the whole of it).

#include <string>
#include <string_view>

#include "platform/clipboard.hpp"

namespace morva::webview {

// Installed at document start in the page's own world, in every page.
std::string clipboard_page_script();

// What the backend runs in Morva's clipboard world.
platform::ClipboardScripts clipboard_scripts();

// The script that hands `image` to the document `document` (platform::ClipboardScripts::arm).
std::string clipboard_arm_script(std::string_view document, const platform::PastedImage* image);

// The script that ends the paste in the document `document`.
std::string clipboard_finish_script(std::string_view document);

}  // namespace morva::webview
