#pragma once

#include <webkit/webkit.h>

namespace morva::platform::gtk {

// Carries the view's navigation, response and new-window questions to its page's hooks.
void answer_navigation(WebKitWebView* view);

// Carries the downloads the engine starts on its own (a link with a download attribute, answered
// "use") to the hooks of the page they came from, as the navigation they stand for.
void answer_downloads(WebKitNetworkSession* session);

}  // namespace morva::platform::gtk
