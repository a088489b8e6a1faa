#pragma once

#include <webkit/webkit.h>

namespace morva::platform::gtk {

// Tells the view's page's hooks when its web content process ends by itself (a crash, the memory
// limit); an end Morva asked for is not news.
void watch_process_end(WebKitWebView* view);

}  // namespace morva::platform::gtk
