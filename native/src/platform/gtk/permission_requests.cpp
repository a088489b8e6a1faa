// Permission requests: camera, microphone and screen capture, and whatever else a page asks for.
// The hooks say grant, deny or ask the user; asking shows their prompt and answers later.

#include "platform/gtk/permission_requests.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "base/guard.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// WebKitGTK does not say which frame asks; a sub-frame can only ask when the top document
// delegates the feature to it, so the top document's origin answers.
std::string committed_origin(WebKitWebView* view) {
  const GtkPage* page = page_of(view);
  return page != nullptr ? page->committed_origin() : "null";
}

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::kNotifications;
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return PermissionKind::kOther;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  if (webkit_user_media_permission_is_for_display_device(media)) {
    return PermissionKind::kDisplayCapture;
  }
  const bool audio = webkit_user_media_permission_is_for_audio_device(media);
  const bool video = webkit_user_media_permission_is_for_video_device(media);
  if (audio && video) return PermissionKind::kCameraAndMicrophone;
  if (video) return PermissionKind::kCamera;
  if (audio) return PermissionKind::kMicrophone;
  return PermissionKind::kOther;
}

// One prompt on screen: it holds the request until the user answers or the dialog goes.
struct PendingPrompt {
  Owned<WebKitPermissionRequest> request;
};

void on_prompt_response(GtkWidget* dialog, int response, PendingPrompt* pending) {
  guarded("a permission prompt's answer", [&] {
    if (response == GTK_RESPONSE_ACCEPT) {
      webkit_permission_request_allow(pending->request.get());
    } else {
      webkit_permission_request_deny(pending->request.get());
    }
  });
  gtk_window_destroy(GTK_WINDOW(dialog));
}

// Modal over the view's window; Deny is the default, and closing the dialog denies too.
void ask_user(WebKitWebView* view, WebKitPermissionRequest* request,
              const PermissionPrompt& prompt) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  GtkWindow* parent = root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", prompt.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", prompt.body.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), prompt.title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.deny_label.c_str(), GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.allow_label.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);

  // An unanswered request is denied when its last reference goes, so a prompt that dies with its
  // window denies.
  connect_owned<on_prompt_response>(
      dialog, "response", std::make_unique<PendingPrompt>(PendingPrompt{take_ref(request)}));
  gtk_window_present(GTK_WINDOW(dialog));
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  guarded(
      "a permission request",
      [&] {
        GtkPage* page = page_of(view);
        if (page == nullptr) {
          webkit_permission_request_deny(request);
          return;
        }
        const PermissionRequest asked{.kind = kind_of(request), .origin = committed_origin(view)};
        switch (page->hooks().on_permission(asked)) {
          case PermissionAnswer::kGrant:
            webkit_permission_request_allow(request);
            return;
          case PermissionAnswer::kDeny:
            webkit_permission_request_deny(request);
            return;
          case PermissionAnswer::kAskUser:
            ask_user(view, request, page->hooks().permission_prompt(asked));
            return;
        }
        webkit_permission_request_deny(request);
      },
      [&] { webkit_permission_request_deny(request); });
  return TRUE;
}

// navigator.permissions.query: the same answer the request would get, told ahead of it.
gboolean on_query_permission_state(WebKitWebView* view, WebKitPermissionStateQuery* query,
                                   gpointer) {
  guarded(
      "a permission query",
      [&] {
        GtkPage* page = page_of(view);
        if (page == nullptr) {
          webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
          return;
        }
        const char* queried = webkit_permission_state_query_get_name(query);
        const std::string name = queried != nullptr ? queried : "";
        PermissionRequest asked{.kind = name == "microphone"      ? PermissionKind::kMicrophone
                                        : name == "camera"        ? PermissionKind::kCamera
                                        : name == "notifications" ? PermissionKind::kNotifications
                                                                  : PermissionKind::kOther,
                                .origin = {}};
        if (WebKitSecurityOrigin* security =
                webkit_permission_state_query_get_security_origin(query)) {
          if (g_autofree char* text = webkit_security_origin_to_string(security)) {
            asked.origin = text;
          }
        }
        if (asked.origin.empty()) asked.origin = "null";
        WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
        switch (page->hooks().on_permission(asked)) {
          case PermissionAnswer::kGrant:
            state = WEBKIT_PERMISSION_STATE_GRANTED;
            break;
          case PermissionAnswer::kAskUser:
            state = WEBKIT_PERMISSION_STATE_PROMPT;
            break;
          case PermissionAnswer::kDeny:
            break;
        }
        webkit_permission_state_query_finish(query, state);
      },
      [&] { webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_PROMPT); });
  return TRUE;
}

}  // namespace

void answer_permissions(WebKitWebView* view) {
  connect<on_permission_request>(view, "permission-request");
  connect<on_query_permission_state>(view, "query-permission-state");
}

}  // namespace morva::platform::gtk
