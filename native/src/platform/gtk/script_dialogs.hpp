#pragma once

#include <webkit/webkit.h>

namespace morva::platform::gtk {

// Answers the view's alert, confirm, prompt and leave-page dialogs as its page's hooks say.
void answer_script_dialogs(WebKitWebView* view);

}  // namespace morva::platform::gtk
