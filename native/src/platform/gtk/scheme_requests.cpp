// The two URL schemes: requests in, responses out. Each request is read into the seam's
// SchemeRequest and handed to its page's hook; the answer comes back through a Responder from
// whatever thread the core answers on.

#include "platform/gtk/scheme_requests.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/guard.hpp"
#include "base/names.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/main_loop.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// Finishes one WebKit scheme request, once, on the main thread.
class GtkResponder final : public Responder {
 public:
  explicit GtkResponder(WebKitURISchemeRequest* request)
      : request_(std::make_shared<Owned<WebKitURISchemeRequest>>(take_ref(request))) {}
  ~GtkResponder() override {
    // The last reference may go on a worker; WebKit objects are released on the main thread.
    if (!on_main_thread()) post_to_main([request = std::move(request_)] {});
  }

  void respond(Response response) override {
    // A second answer (after a failure that struck once the first was sent) is dropped: WebKit
    // takes one finish per request.
    if (responded_.exchange(true)) return;
    // An answer given on the main thread (a refusal, a command that answers at once) goes out
    // now: a trip through the loop would add a wake-up and a dispatch to every such call.
    if (on_main_thread()) {
      finish(request_->get(), response);
      return;
    }
    post_to_main(
        [request = request_, response = std::move(response)] { finish(request->get(), response); });
  }

 private:
  static void finish(WebKitURISchemeRequest* request, const Response& response) {
    g_autoptr(GBytes) bytes = g_bytes_new(response.body.data(), response.body.size());
    const Owned<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    const Owned<WebKitURISchemeResponse> out(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(out.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
        webkit_uri_scheme_response_set_content_type(out.get(), value.c_str());
      }
    }
    webkit_uri_scheme_response_set_http_headers(out.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, out.get());
  }

  // Shared with the tasks that finish the request or let it go on the main thread, so that the
  // last of them (here or there) releases it there.
  std::shared_ptr<Owned<WebKitURISchemeRequest>> request_;
  std::atomic<bool> responded_{false};
};

// Every body being read holds its bytes from here, so that many requests at once cannot make
// the app hold more than this between them.
ByteBudget& body_budget() {
  static ByteBudget budget(kRequestBodyBudget);
  return budget;
}

SchemeRequest read_head(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  // The document that sent it is the one that showed when it came.
  if (const GtkPage* page = page_of(webkit_uri_scheme_request_get_web_view(request)))
    out.sender = page->sender();
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method != nullptr ? method : "GET";
  if (const char* uri = webkit_uri_scheme_request_get_uri(request)) out.uri = uri;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<Headers*>(data)->emplace_back(name, value);
        },
        &out.headers);
  }
  return out;
}

using Deliver = void (*)(WebKitURISchemeRequest*, SchemeRouting*, SchemeRequest);

// Reads a request body in chunks on the main loop, never waiting on it, and stops past the
// limit. The request is then delivered with its body state. A reader in flight is owned by the
// read the stream has out, and handed back to the callback.
class BodyReader {
 public:
  static void start(WebKitURISchemeRequest* request, SchemeRouting* routing, SchemeRequest head,
                    Deliver deliver) {
    Owned<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    if (body == nullptr) {
      deliver(request, routing, std::move(head));
      return;
    }
    next(std::unique_ptr<BodyReader>(
        new BodyReader(request, routing, std::move(head), deliver, std::move(body))));
  }

 private:
  static constexpr gsize kChunk = 256 * 1024;

  BodyReader(WebKitURISchemeRequest* request, SchemeRouting* routing, SchemeRequest head,
             Deliver deliver, Owned<GInputStream> body)
      : request_(take_ref(request)),
        routing_(routing),
        out_(std::move(head)),
        deliver_(deliver),
        body_(std::move(body)) {
    out_.body_lease = std::make_shared<ByteLease>(body_budget());
  }

  static void next(std::unique_ptr<BodyReader> self) {
    // A body the engine holds in memory (every call a page makes) reads at once. The stream's
    // asynchronous read does the very same read on this thread, only a turn of the loop later,
    // and another turn to find the end: two turns, and a task each, for every call.
    if (self->read_ready()) {
      finish(std::move(self));
      return;
    }
    GInputStream* body = self->body_.get();
    g_input_stream_read_bytes_async(body, kChunk, G_PRIORITY_DEFAULT, nullptr,
                                    &BodyReader::on_chunk, self.release());
  }

  // Reads what the stream has without waiting: true once the body is read, false when the rest
  // must be waited for (or the stream cannot be read that way).
  bool read_ready() {
    if (!G_IS_POLLABLE_INPUT_STREAM(body_.get())) return false;
    auto* pollable = G_POLLABLE_INPUT_STREAM(body_.get());
    if (!g_pollable_input_stream_can_poll(pollable)) return false;
    // Main thread only: one buffer serves every request.
    static std::vector<std::uint8_t> buffer(kChunk);
    bool more = true;
    while (more) {
      g_autoptr(GError) error = nullptr;
      const gssize read = g_pollable_input_stream_read_nonblocking(pollable, buffer.data(),
                                                                   buffer.size(), nullptr, &error);
      if (read < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return false;
      guarded(
          "reading a request body",
          [&] { more = read < 0 ? fail(error) : take(buffer.data(), static_cast<gsize>(read)); },
          [&] { more = fail(nullptr); });
    }
    return true;
  }

  static void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyReader> self(static_cast<BodyReader*>(data));
    bool more = false;
    guarded(
        "reading a request body",
        [&] {
          g_autoptr(GError) error = nullptr;
          g_autoptr(GBytes) chunk =
              g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
          if (chunk == nullptr) {
            more = self->fail(error);
            return;
          }
          gsize size = 0;
          const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
          more = self->take(bytes, size);
        },
        [&] { more = self->fail(nullptr); });
    if (more) {
      next(std::move(self));
    } else {
      finish(std::move(self));
    }
  }

  // Delivers the request; the reader ends with it.
  static void finish(std::unique_ptr<BodyReader> self) {
    guarded("an ipc request",
            [&] { self->deliver_(self->request_.get(), self->routing_, std::move(self->out_)); });
  }

  bool fail(const GError* error) {
    out_.body_state = SchemeRequest::BodyState::kFailed;
    out_.body_error = error != nullptr ? error->message : "the request body could not be read";
    return false;
  }

  // Takes one chunk (none at the end); false once the body is complete, too large or over the
  // budget.
  bool take(const std::uint8_t* bytes, gsize size) {
    const bool done = size == 0;
    const bool too_large = size > kMaxRequestBody - out_.body.size();
    const bool over_budget = !done && !too_large && !out_.body_lease->grow(size);
    if (!done && !too_large && !over_budget) out_.body.insert(out_.body.end(), bytes, bytes + size);
    if (too_large || over_budget) {
      out_.body_state =
          too_large ? SchemeRequest::BodyState::kTooLarge : SchemeRequest::BodyState::kOverBudget;
      Bytes().swap(out_.body);
      out_.body_lease->release();
      return false;
    }
    return !done;
  }

  Owned<WebKitURISchemeRequest> request_;
  SchemeRouting* routing_;
  SchemeRequest out_;
  Deliver deliver_;
  Owned<GInputStream> body_;
};

void deliver_ipc(WebKitURISchemeRequest* request, SchemeRouting* routing, SchemeRequest read) {
  auto responder = std::make_shared<GtkResponder>(request);
  GtkPage* page = page_of(webkit_uri_scheme_request_get_web_view(request));
  if (page == nullptr || !page->hooks().on_ipc_request) {
    if (routing->sink != nullptr) {
      routing->sink->on_request_without_page(Scheme::kIpc, std::move(read), std::move(responder));
    }
    return;
  }
  page->hooks().on_ipc_request(page->shared_from_this(), std::move(read), std::move(responder));
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* routing = static_cast<SchemeRouting*>(data);
  guarded("an ipc request",
          [&] { BodyReader::start(request, routing, read_head(request), deliver_ipc); });
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* routing = static_cast<SchemeRouting*>(data);
  guarded("an asset request", [&] {
    // The embedded files are answered from the address alone: no body to read.
    SchemeRequest read = read_head(request);
    auto responder = std::make_shared<GtkResponder>(request);
    GtkPage* page = page_of(webkit_uri_scheme_request_get_web_view(request));
    if (page == nullptr || !page->hooks().on_asset_request) {
      if (routing->sink != nullptr) {
        routing->sink->on_request_without_page(Scheme::kAssets, std::move(read),
                                               std::move(responder));
      }
      return;
    }
    page->hooks().on_asset_request(std::move(read), std::move(responder));
  });
}

}  // namespace

void register_schemes(WebKitWebContext* context, SchemeRouting* routing) {
  const std::string private_scheme(names::kPrivateScheme);
  const std::string ipc_scheme(names::kIpcScheme);
  webkit_web_context_register_uri_scheme(context, private_scheme.c_str(), on_asset_request, routing,
                                         nullptr);
  webkit_web_context_register_uri_scheme(context, ipc_scheme.c_str(), on_ipc_request, routing,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const auto& scheme : {private_scheme, ipc_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

}  // namespace morva::platform::gtk
