#include "platform/gtk/web_view.hpp"

#include "base/guard.hpp"
#include "platform/gtk/clipboard_world.hpp"
#include "platform/gtk/context_menu.hpp"
#include "platform/gtk/drop_target.hpp"
#include "platform/gtk/file_chooser.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/gtk/permission_requests.hpp"
#include "platform/gtk/process_end.hpp"
#include "platform/gtk/script_dialogs.hpp"

namespace morva::platform::gtk {
namespace {

// The length of a string value in UTF-16 code units, read without copying the string out of the
// engine; -1 for any other value.
double string_length(JSCValue* value) {
  static constexpr const char* kKey = "morva-string-length";
  JSCContext* context = jsc_value_get_context(value);
  auto* length_of = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(context), kKey));
  if (length_of == nullptr) {
    // Made once per context, which keeps it.
    Owned<JSCValue> made(jsc_context_evaluate(
        context, "(function (s) { return typeof s === 'string' ? s.length : -1 })", -1));
    length_of = made.get();
    attach_object(context, kKey, std::move(made));
  }
  g_autoptr(JSCValue) length =
      jsc_value_function_call(length_of, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  return length != nullptr && jsc_value_is_number(length) ? jsc_value_to_double(length) : -1;
}

// A message as the page posted it, read only as far as `limit` allows: a longer string is not
// copied out of the engine, and anything but a string is no message, whose text is never made.
IpcMessage read_message(JSCValue* value, const GtkPage& page, std::size_t limit) {
  IpcMessage message{.text = {}, .too_large = false, .sender = page.sender()};
  const double length = string_length(value);
  if (length > static_cast<double>(limit)) {
    message.too_large = true;
  } else if (length >= 0) {
    g_autofree char* text = jsc_value_to_string(value);
    if (text != nullptr) message.text = text;
  }
  return message;
}

void on_ipc_message(WebKitUserContentManager*, JSCValue* value, GtkPage* page) {
  guarded("an ipc message", [&] {
    page->hooks().on_ipc_message(page->shared_from_this(),
                                 read_message(value, *page, kMaxMessageLength));
  });
}

void on_badge_message(WebKitUserContentManager*, JSCValue* value, GtkPage* page) {
  guarded("a badge message", [&] {
    page->hooks().on_badge_message(read_message(value, *page, kMaxBadgeMessageLength));
  });
}

// A navigation that fails leaves the page that was showing (the loading screen) in place instead
// of WebKit's own error page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* failing_uri, GError*,
                        GtkPage* page) {
  guarded("a failed load", [&] {
    if (page->hooks().on_load_failed && failing_uri != nullptr)
      page->hooks().on_load_failed(failing_uri);
  });
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, GtkPage* page) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  guarded("a committed load", [&] {
    const char* uri = webkit_web_view_get_uri(view);
    page->note_commit(uri);
    if (page->hooks().on_load_committed && uri != nullptr) page->hooks().on_load_committed(uri);
  });
}

}  // namespace

WebKitNetworkSession* persistent_session(const std::string& app_identifier) {
  static WebKitNetworkSession* session = nullptr;
  if (session != nullptr) return session;
  g_autofree char* data_dir =
      g_build_filename(g_get_user_data_dir(), app_identifier.c_str(), nullptr);
  g_autofree char* cache_dir =
      g_build_filename(g_get_user_cache_dir(), app_identifier.c_str(), nullptr);
  session = webkit_network_session_new(data_dir, cache_dir);
  g_autofree char* cookies = g_build_filename(data_dir, "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                               cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  answer_downloads(session);
  return session;
}

WebKitWebView* create_web_view(const WindowSpec& spec, const std::shared_ptr<GtkPage>& page,
                               WebKitNetworkSession* session) {
  const WindowSettings& s = *spec.settings;
  // Both go with the view, which takes references of its own.
  const Owned<WebKitUserContentManager> owned_content(webkit_user_content_manager_new());
  WebKitUserContentManager* content = owned_content.get();
  for (const auto& script : spec.hooks.scripts) {
    g_autoptr(WebKitUserScript) user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
  }
  webkit_user_content_manager_register_script_message_handler(content, "ipc", nullptr);
  // The view keeps its page alive (GtkPage::attach), and the content manager dies with the view.
  connect<on_ipc_message>(content, "script-message-received::ipc", page.get());
  if (spec.hooks.on_badge_message) {
    webkit_user_content_manager_register_script_message_handler(content, kBadgeHandler, nullptr);
    const std::string signal = std::string("script-message-received::") + kBadgeHandler;
    connect<on_badge_message>(content, signal.c_str(), page.get());
  }
  add_clipboard_world(content, page.get());

  const Owned<WebKitSettings> owned_settings(webkit_settings_new());
  WebKitSettings* settings = owned_settings.get();
  webkit_settings_set_enable_developer_extras(settings, s.devtools.value_or(false));
  webkit_settings_set_enable_javascript(settings, !s.javascript_disabled);
  if (s.user_agent) webkit_settings_set_user_agent(settings, s.user_agent->c_str());
  // A chat makes calls: the camera and microphone (asked for through permission_requests) and
  // the peer connections that carry them.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);

  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                   "user-content-manager", content, "settings", settings, nullptr));
  GtkPage::attach(page, view);
  connect<on_load_failed>(view, "load-failed", page.get());
  connect<on_load_changed>(view, "load-changed", page.get());
  connect<on_context_menu>(view, "context-menu", page.get());
  // The page's own questions, each carried to its hooks. The document's title is not watched:
  // the window keeps its own.
  answer_navigation(view);
  answer_permissions(view);
  show_notifications(view);
  answer_file_requests(view);
  answer_script_dialogs(view);
  take_drags(view);
  watch_process_end(view);
  return view;
}

}  // namespace morva::platform::gtk
