#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "platform/gtk/gtk_page.hpp"
#include "platform/platform.hpp"

namespace morva::platform::gtk {

// The persistent data store shared by every web view: cookies and site storage survive a
// restart, kept under the user's data and cache folders named after the application identifier.
WebKitNetworkSession* persistent_session(const std::string& app_identifier);

// A web view for `spec`, tied to `page`, with the page scripts and the command channel's message
// handler installed. Nothing is loaded yet.
WebKitWebView* create_web_view(const WindowSpec& spec, const std::shared_ptr<GtkPage>& page,
                               WebKitNetworkSession* session);

}  // namespace morva::platform::gtk
