#pragma once

// The fixed answers every page in a Morva window gets from its host, whatever its origin:
// navigation, new windows, downloads, file fields, camera and microphone, script dialogs and
// drags. Pure functions, so each rule is one place and one table of tests.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web_view_requests.hpp"

namespace morva::webview {

// The services' navigation filters, asked in registration order: false refuses.
using NavigationFilters = std::function<bool(std::string_view url)>;

// A navigation is allowed unless it asks to be a download (nothing is ever downloaded) or a
// service refuses it. A target that does not parse is allowed without asking.
platform::NavigationAnswer decide_navigation(const platform::NavigationAction& action,
                                             const NavigationFilters& filters);

// A response never turns into a download. One the engine cannot show comes to nothing and the
// current page stays: the load is cancelled, since an engine told to go on with it would show the
// body as text. Every other response is allowed.
platform::NavigationAnswer decide_response(const platform::NavigationResponse& response);

// No page opens a window: window.open gives null and a link to a new window does nothing.
bool allows_new_window(std::string_view target);

// Camera, microphone and desktop notifications are granted to the origins Morva trusts (its own
// pages and the hosted chat); any other origin has to ask the user. Capturing the screen is asked
// of the user whatever the origin. Other permissions are refused.
platform::PermissionAnswer decide_permission(const platform::PermissionRequest& request,
                                             const std::vector<std::string>& trusted_origins);

// The dialog that asks the user on behalf of an untrusted origin.
platform::PermissionPrompt permission_prompt(const platform::PermissionRequest& request);

// How the open dialog for a file field is set up: files, and several or folders only as the
// field allows.
platform::FileChooserSpec file_chooser_for(const platform::FileRequest& request);

// No script dialog is shown: alert returns at once, confirm answers false, prompt answers null.
// A page asking to confirm leaving is let go, so no page can keep the user in it.
platform::ScriptDialogAnswer answer_script_dialog(platform::ScriptDialogKind kind);

}  // namespace morva::webview
