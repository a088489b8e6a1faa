#pragma once

// The questions a web view asks its host, and the answers it can be given, in the seam's own
// terms. The backend turns each toolkit request into one of these and carries the answer back;
// the core decides (webview/).

#include <optional>
#include <string>
#include <vector>

namespace morva::platform {

// A navigation the page or the user started, of the main frame or a sub-frame.
struct NavigationAction {
  std::string target;        // absolute address as the engine reports it; may not parse
  bool is_download = false;  // a link with a download attribute, and the like
  bool main_frame = true;
};

// The response a navigation brought.
struct NavigationResponse {
  std::string url;
  bool can_show = true;  // whether the engine can display the response's content type
};

enum class NavigationAnswer { kAllow, kCancel, kDownload };

// What a page asks permission for.
enum class PermissionKind {
  kMicrophone,
  kCamera,
  kCameraAndMicrophone,
  kDisplayCapture,
  kNotifications,
  kOther,
};

struct PermissionRequest {
  PermissionKind kind = PermissionKind::kOther;
  std::string origin;  // the requesting page's origin, scheme://host[:port]
};

enum class PermissionAnswer { kGrant, kDeny, kAskUser };

// The dialog that asks the user; the answer is allow or deny.
struct PermissionPrompt {
  std::string title;
  std::string body;
  std::string allow_label;
  std::string deny_label;
};

// A file field asks for files.
struct FileRequest {
  bool multiple = false;  // the field takes several files
  bool folders = false;   // the field takes folders
};

// How the open dialog is set up for a file request.
struct FileChooserSpec {
  std::string title;
  bool multiple = false;
  bool folders = false;
};

// Script dialogs.
enum class ScriptDialogKind { kAlert, kConfirm, kPrompt, kBeforeUnload };

struct ScriptDialogAnswer {
  bool show = false;                // whether any dialog is shown
  bool confirmed = false;           // confirm and before-unload: the answer given
  std::optional<std::string> text;  // prompt: the text returned; nullopt is null
};

// One message of a drag over the web view, as the toolkit reports it.
struct DragMessage {
  enum class Kind { kEnter, kOver, kDrop, kLeave };
  Kind kind = Kind::kEnter;
  std::vector<std::string> uris;  // enter and drop: the dragged items' URIs, in order
  double x = 0;                   // pointer position from the web view's top-left corner
  double y = 0;
};

// The drag's answer: whether the shell takes it (the page never sees it) and, for enter, which
// operation the cursor shows.
struct DragAnswer {
  bool taken = true;
  bool copy = true;
};

}  // namespace morva::platform
