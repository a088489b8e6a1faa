/*
 * Gives the host's fixed answers to what a page asks, as stateless functions that map the engine's
 * request description to a platform answer or dialog setup. decide_navigation judges where a page
 * wants to go and decide_response what comes back from there. decide_permission chooses to grant,
 * ask or deny, and permission_prompt words the question when the user is asked. The remaining
 * functions answer new windows, file fields and script dialogs with fixed rules.
 */
#include "webview/web_view_answers.hpp"

#include <algorithm>

#include "base/url.hpp"

namespace morva::webview {

using platform::NavigationAnswer;
using platform::PermissionAnswer;
using platform::PermissionKind;

NavigationAnswer decide_navigation(const platform::NavigationAction& action,
                                   const NavigationFilters& filters) {
  // This is checked before the target is parsed, so a download is cancelled even when its target
  // is relative or does not parse.
  if (action.is_download) return NavigationAnswer::kCancel;
  const auto url = Url::parse(action.target);
  // Relative and unparsable targets never reach the filters. An empty filters object lets every
  // absolute target through.
  if (!url || !url->is_absolute()) return NavigationAnswer::kAllow;
  if (filters && !filters(action.target)) return NavigationAnswer::kCancel;
  return NavigationAnswer::kAllow;
}

NavigationAnswer decide_response(const platform::NavigationResponse& response) {
  return response.can_show ? NavigationAnswer::kAllow : NavigationAnswer::kCancel;
}

bool allows_new_window(std::string_view) { return false; }

PermissionAnswer decide_permission(const platform::PermissionRequest& request,
                                   const std::vector<std::string>& trusted_origins) {
  switch (request.kind) {
    case PermissionKind::kDisplayCapture:
      // What is on the screen may be anything the user has open, far beyond what the chat needs:
      // every origin asks, Morva's own pages and the chat included.
      return PermissionAnswer::kAskUser;
    case PermissionKind::kMicrophone:
    case PermissionKind::kCamera:
    case PermissionKind::kCameraAndMicrophone:
    case PermissionKind::kNotifications: {
      // Origins compare as the engine serialises them; scheme and host are already lower case.
      const bool trusted = std::find(trusted_origins.begin(), trusted_origins.end(),
                                     request.origin) != trusted_origins.end();
      return trusted ? PermissionAnswer::kGrant : PermissionAnswer::kAskUser;
    }
    case PermissionKind::kOther:
      break;
  }
  // kOther reaches this line by its break. So does any kind value that no case names.
  return PermissionAnswer::kDeny;
}

platform::PermissionPrompt permission_prompt(const platform::PermissionRequest& request) {
  std::string what;
  switch (request.kind) {
    case PermissionKind::kMicrophone:
      what = "your microphone";
      break;
    case PermissionKind::kCamera:
      what = "your camera";
      break;
    case PermissionKind::kCameraAndMicrophone:
      what = "your camera and microphone";
      break;
    case PermissionKind::kDisplayCapture:
      what = "what is on your screen";
      break;
    case PermissionKind::kNotifications:
      what = "desktop notifications";
      break;
    case PermissionKind::kOther:
      what = "a permission";
      break;
  }
  const std::string who = request.origin.empty() || request.origin == "null"
                              ? std::string("A page with no origin")
                              : request.origin;
  // Screen sharing is asked of trusted origins too, which are part of Morva.
  const std::string why = request.kind == PermissionKind::kDisplayCapture
                              ? who + " will see what you share of your screen."
                              : who + " is not part of Morva.";
  return {
      .title = "Allow " + who + " to use " + what + "?",
      .body = why + " Allow it only if you trust this site.",
      .allow_label = "Allow",
      .deny_label = "Deny",
  };
}

platform::FileChooserSpec file_chooser_for(const platform::FileRequest& request) {
  return {
      .title = request.folders
                   ? (request.multiple ? "Choose Files or Folders" : "Choose a File or Folder")
                   : (request.multiple ? "Choose Files" : "Choose a File"),
      .multiple = request.multiple,
      .folders = request.folders,
  };
}

platform::ScriptDialogAnswer answer_script_dialog(platform::ScriptDialogKind kind) {
  using platform::ScriptDialogKind;
  platform::ScriptDialogAnswer answer;
  answer.show = false;
  // Only the before-unload confirmation is answered true, which lets the page go. Confirm gets
  // false, and prompt gets no text.
  answer.confirmed = kind == ScriptDialogKind::kBeforeUnload;
  answer.text = std::nullopt;
  return answer;
}

}  // namespace morva::webview
