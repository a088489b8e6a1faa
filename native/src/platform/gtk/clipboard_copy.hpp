#pragma once

#include <webkit/webkit.h>

#include <string>

namespace morva::platform::gtk {

// A copy or cut in `view` whose handler set `html` as its text/html has just put the engine's
// rewriting of it on the clipboard: `html` takes its place there, as the page wrote it, and
// everything else the engine put there stays.
void put_copied_markup(WebKitWebView* view, const std::string& html);

}  // namespace morva::platform::gtk
