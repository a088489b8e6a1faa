// The reference the benchmarks compare Morva with: the least a GTK 4 + WebKitGTK 6.0 program of
// the same shape does. One window, a start page compiled in and served from a custom scheme that
// replaces itself with the chat page, and a command bridge with both of Morva's paths: a POST to
// an `ipc` scheme, and a script message answered by evaluating a callback in the page. Every call
// is checked against a per-run key and answered with a refusal, as the chat page's calls are in
// Morva. No menu bar, no permission table, no persistent storage of its own beyond the session's.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "reference_page.hpp"  // kStartPage, generated from Morva's own start page

namespace {

// The key a call must carry to be answered with the refusal. It is written into the bridge script
// in place of %KEY%, and both paths compare it by exact string equality: the Ref-Key header on the
// scheme and the "key" property on a message.
constexpr char kKey[] = "reference-key-0123456";
// The quotes are part of the value. That makes it valid JSON for a scheme response body and also a
// valid script string when spliced into settle(...); the page then receives the plain string greet
// not allowed.
constexpr char kRefusal[] = "\"greet not allowed\"";

// The page side of the bridge: the scheme first and, once it has failed, script messages.
const char* const kBridgeScript = R"JS(
(function () {
  'use strict';
  const key = '%KEY%';
  const pending = new Map();
  let next = 1;
  let schemeFailed = false;
  const counts = {scheme: 0, message: 0};
  function settle(id, ok, value, via = 'message') {
    counts[via]++;
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    (ok ? p.resolve : p.reject)(value);
  }
  function byMessage(id, cmd, args) {
    window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({cmd, id, args, key}));
  }
  function byScheme(id, cmd, args) {
    fetch('ipc://localhost/' + encodeURIComponent(cmd), {
      method: 'POST', body: JSON.stringify(args),
      headers: {'Content-Type': 'application/json', 'Ref-Key': key, 'Ref-Id': String(id)},
    }).then((r) => r.json().then((v) => settle(id, r.headers.get('Ref-Response') === 'ok', v, 'scheme')),
            () => { schemeFailed = true; byMessage(id, cmd, args); });
  }
  Object.defineProperty(window, '__REF__', {value: Object.freeze({
    invoke(cmd, args = {}) {
      return new Promise((resolve, reject) => {
        const id = next++;
        pending.set(id, {resolve, reject});
        if (schemeFailed) byMessage(id, cmd, args); else byScheme(id, cmd, args);
      });
    },
    settle,
    counts,
  })});
})();
)JS";

// The state of one POST body being read. The request reference is taken in on_ipc_request and
// dropped in on_body_chunk, so the request outlives the asynchronous reads. The struct is
// allocated with new and deleted once the call is answered.
struct Body {
  WebKitURISchemeRequest* request;
  GInputStream* stream;
  std::string data;
};

// Every answer carries Ref-Response: error, so the page's settle always rejects. key_ok only
// chooses the text. Exposing Ref-Response lets the page's fetch read that header across origins.
void answer_ipc(WebKitURISchemeRequest* request, bool key_ok) {
  const char* text = key_ok ? kRefusal : "\"wrong key\"";
  const gsize size = std::strlen(text);
  // The stream wraps the text without copying it and has no destroy function. This works because
  // text always points at a string literal, which lives for the whole run.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(text, static_cast<gssize>(size), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  soup_message_headers_append(headers, "Ref-Response", "error");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Ref-Response");
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These are the local references; they are dropped after the request has been finished with the
  // response.
  g_object_unref(response);
  g_object_unref(stream);
}

// Reads the body in chunks of up to 65536 bytes and schedules itself again until a read yields
// nothing. Then it answers from the Ref-Key header alone.
void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  auto* body = static_cast<Body*>(data);
  // The error is discarded. A failed read returns null and is handled like the end of the stream,
  // so the request is still answered.
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
  gsize size = 0;
  const void* bytes = chunk != nullptr ? g_bytes_get_data(chunk, &size) : nullptr;
  // size stays 0 both for a null chunk and for an empty one, and an empty one marks the end of the
  // stream.
  if (size > 0) {
    body->data.append(static_cast<const char*>(bytes), size);
    g_bytes_unref(chunk);
    // The same Body is handed to the next read, so it belongs to whichever read is pending.
    g_input_stream_read_bytes_async(body->stream, 65536, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                    body);
    return;
  }
  if (chunk != nullptr) g_bytes_unref(chunk);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(body->request);
  // Missing headers or a missing Ref-Key give a null key, which is answered as a wrong key.
  const char* key = headers != nullptr ? soup_message_headers_get_one(headers, "Ref-Key") : nullptr;
  answer_ipc(body->request, key != nullptr && std::strcmp(key, kKey) == 0);
  // Releases the reference taken in on_ipc_request, only after the request has been finished.
  g_object_unref(body->request);
  delete body;
}

// The page's headers make each call a non-simple cross-origin request: the engine asks first.
void answer_preflight(WebKitURISchemeRequest* request) {
  // An empty body of length 0. Allowing any origin and any header lets the engine go on to the
  // POST that carries Ref-Key and Ref-Id.
  GInputStream* stream = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, 0);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer) {
  // The preflight is checked first, because the OPTIONS request comes before the POST it approves.
  if (std::strcmp(webkit_uri_scheme_request_get_http_method(request), "OPTIONS") == 0) {
    answer_preflight(request);
    return;
  }
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  // A request without a body stream is answered at once as a wrong key, even when its Ref-Key
  // matches.
  if (stream == nullptr) {
    answer_ipc(request, false);
    return;
  }
  // The extra reference keeps the request alive across the asynchronous reads.
  auto* body = new Body{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), stream, {}};
  g_input_stream_read_bytes_async(stream, 65536, G_PRIORITY_DEFAULT, nullptr, on_body_chunk, body);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  // data is the static page string from main, so the stream can borrow its bytes without a copy.
  const auto* page = static_cast<const std::string*>(data);
  GInputStream* stream =
      g_memory_input_stream_new_from_data(page->data(), static_cast<gssize>(page->size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page->size()), "text/html");
  g_object_unref(stream);
}

// A message carries {"cmd", "id", "args", "key"}; the answer is a script that settles the call.
void on_message(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  JSCValue* id = nullptr;
  JSCValue* key = nullptr;
  // The posted value is the JSON text built by byMessage. It is turned back into a string and
  // parsed in the page's own context.
  char* text = jsc_value_to_string(value);
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* parsed = jsc_value_new_from_json(context, text);
  g_free(text);
  // Text that is not JSON, or JSON that is not an object, is dropped without an answer, so the
  // page's promise stays pending.
  if (parsed == nullptr || !jsc_value_is_object(parsed)) {
    if (parsed != nullptr) g_object_unref(parsed);
    return;
  }
  id = jsc_value_object_get_property(parsed, "id");
  key = jsc_value_object_get_property(parsed, "key");
  char* key_text = jsc_value_to_string(key);
  // A message with a wrong key is also left unanswered.
  if (std::strcmp(key_text, kKey) == 0) {
    // With id 7 this builds window.__REF__.settle(7, false, "greet not allowed"). settle then
    // counts it under message and rejects call 7 with that text.
    const std::string script = "window.__REF__.settle(" + std::to_string(jsc_value_to_int32(id)) +
                               ", false, " + kRefusal + ")";
    // The result is ignored: no cancellable and no callback are given.
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  g_free(key_text);
  g_object_unref(key);
  g_object_unref(id);
  g_object_unref(parsed);
}

void on_activate(GtkApplication* app, gpointer data) {
  const auto* page = static_cast<const std::string*>(data);
  // Both schemes go on the default context before the view is created, so the first load can
  // already use them.
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "reference", on_page_request,
                                         const_cast<std::string*>(page), nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"reference", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }

  // Storage on disk like Morva's, so both pay for the same kind of session.
  char* data_dir = g_build_filename(g_get_user_data_dir(), "reference", nullptr);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), "reference", nullptr);
  // The session stores its data and cache in "reference" folders under the user's data and cache
  // directories.
  WebKitNetworkSession* session = webkit_network_session_new(data_dir, cache_dir);
  g_free(cache_dir);
  g_free(data_dir);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = kBridgeScript;
  // Only the first %KEY% (5 characters) is replaced, and the script holds exactly one.
  script.replace(script.find("%KEY%"), 5, kKey);
  // The script is injected at document start in the top frame, so __REF__ exists before the page's
  // own scripts run.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  // The handler named "ipc" is what window.webkit.messageHandlers.ipc posts to, and it matches the
  // ::ipc detail of the signal connected below.
  webkit_user_content_manager_register_script_message_handler(content, "ipc", nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                            "user-content-manager", content, nullptr));
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_message), view);
  // The view now holds the content manager and the session through its properties, so the local
  // references are dropped.
  g_object_unref(content);
  g_object_unref(session);

  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "Reference");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "reference://localhost/index.html");
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main() {
  // The page string is static, so the pointer given to on_activate, and from there to
  // on_page_request, stays valid for the whole run.
  static const std::string page = kStartPage;
  // NON_UNIQUE makes each launch its own instance rather than handing activation to one already
  // running.
  GtkApplication* app = gtk_application_new("app.morva.BenchReference", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), const_cast<std::string*>(&page));
  char* argv0 = const_cast<char*>("reference");
  // A fixed one-entry argv, so no command-line argument reaches GApplication.
  const int status = g_application_run(G_APPLICATION(app), 1, &argv0);
  g_object_unref(app);
  return status;
}
