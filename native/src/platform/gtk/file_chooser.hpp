#pragma once

#include <webkit/webkit.h>

namespace morva::platform::gtk {

// Answers the view's file fields with an open dialog set up as its page's hooks say, modal over
// the window.
void answer_file_requests(WebKitWebView* view);

}  // namespace morva::platform::gtk
