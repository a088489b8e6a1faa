// Navigation questions: where a page may go, what becomes of a response, whether a new window
// opens, and whether a link may download. Each is asked of the page's hooks; the answer is given
// to WebKit as it came.

#include "platform/gtk/navigation_policy.hpp"

#include <memory>
#include <string>
#include <unordered_map>

#include "base/guard.hpp"
#include "base/log.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

constexpr const char* kAskedDownloadsKey = "morva-asked-downloads";

// Addresses whose response the hooks themselves answered "download", per view: the download
// that follows was asked for already and is not asked about again.
using AskedDownloads = std::unordered_map<std::string, int>;

AskedDownloads& asked_downloads(WebKitWebView* view) {
  auto* asked = static_cast<AskedDownloads*>(g_object_get_data(G_OBJECT(view), kAskedDownloadsKey));
  if (asked == nullptr) {
    asked = attach_owned(view, kAskedDownloadsKey, std::make_unique<AskedDownloads>());
  }
  return *asked;
}

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

void give(WebKitPolicyDecision* decision, NavigationAnswer answer) {
  switch (answer) {
    case NavigationAnswer::kAllow:
      webkit_policy_decision_use(decision);
      return;
    case NavigationAnswer::kCancel:
      webkit_policy_decision_ignore(decision);
      return;
    case NavigationAnswer::kDownload:
      webkit_policy_decision_download(decision);
      return;
  }
  webkit_policy_decision_ignore(decision);
}

void decide_navigation(const PageHooks& hooks, WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // WebKitGTK names neither the frame nor a download attribute here. A download shows itself
  // when it starts (on_download_started); every navigation is told as the main frame's.
  NavigationAction asked{.target = request_uri(webkit_navigation_action_get_request(action))};
  give(decision, hooks.on_navigation(asked));
}

void decide_new_window(const PageHooks& hooks, WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string target = request_uri(webkit_navigation_action_get_request(action));
  if (hooks.on_new_window(target)) {
    webkit_policy_decision_use(decision);  // then "create" is asked for the view
  } else {
    webkit_policy_decision_ignore(decision);
  }
}

void decide_response(WebKitWebView* view, const PageHooks& hooks, WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  NavigationResponse asked{
      .url = request_uri(webkit_response_policy_decision_get_request(response_decision)),
      .can_show = webkit_response_policy_decision_is_mime_type_supported(response_decision) != 0,
  };
  const NavigationAnswer answer = hooks.on_navigation_response(asked);
  if (answer == NavigationAnswer::kDownload) ++asked_downloads(view)[asked.url];
  give(decision, answer);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  guarded(
      "a navigation decision",
      [&] {
        GtkPage* page = page_of(view);
        if (page == nullptr) {
          // A view being torn down goes nowhere.
          webkit_policy_decision_ignore(decision);
          return;
        }
        switch (type) {
          case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            decide_navigation(page->hooks(), decision);
            return;
          case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            decide_new_window(page->hooks(), decision);
            return;
          case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            decide_response(view, page->hooks(), decision);
            return;
        }
        webkit_policy_decision_ignore(decision);
      },
      [&] { webkit_policy_decision_ignore(decision); });
  return TRUE;
}

// window.open and links to a new window end here once their policy was "use". The seam gives the
// core no way to say which window a page may open, so no view is made: window.open gives null.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  guarded("a new window", [&] {
    GtkPage* page = page_of(view);
    if (page == nullptr) return;
    const std::string target = request_uri(webkit_navigation_action_get_request(action));
    if (page->hooks().on_new_window(target)) {
      log::error("a page may open " + target + ", but there is no window to open it in");
    }
  });
  return nullptr;
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  guarded(
      "a download",
      [&] {
        WebKitWebView* view = webkit_download_get_web_view(download);
        GtkPage* page = page_of(view);
        if (page == nullptr) {
          // Nobody to ask: a download with no page is never wanted.
          webkit_download_cancel(download);
          return;
        }
        const std::string target = request_uri(webkit_download_get_request(download));
        auto& asked = asked_downloads(view);
        if (auto it = asked.find(target); it != asked.end()) {
          if (--it->second == 0) asked.erase(it);
          return;
        }
        const NavigationAnswer answer =
            page->hooks().on_navigation(NavigationAction{.target = target, .is_download = true});
        if (answer == NavigationAnswer::kCancel) webkit_download_cancel(download);
      },
      [&] { webkit_download_cancel(download); });
}

}  // namespace

void answer_navigation(WebKitWebView* view) {
  connect<on_decide_policy>(view, "decide-policy");
  connect<on_create>(view, "create");
}

void answer_downloads(WebKitNetworkSession* session) {
  connect<on_download_started>(session, "download-started");
}

}  // namespace morva::platform::gtk
