#pragma once

#include <webkit/webkit.h>

namespace morva::platform::gtk {

// Carries the view's permission requests and permission-state queries to its page's hooks, and
// shows the hooks' prompt, modal over the window, when they say the user decides.
void answer_permissions(WebKitWebView* view);

}  // namespace morva::platform::gtk
