#pragma once

#include <webkit/webkit.h>

namespace morva::platform::gtk {

// Takes every drag over the view in WebKit's place and tells its page's hooks of each step:
// enter and drop with the dragged items' URIs, every motion, and the leave.
void take_drags(WebKitWebView* view);

}  // namespace morva::platform::gtk
