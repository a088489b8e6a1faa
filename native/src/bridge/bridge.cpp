#include "bridge/bridge.hpp"

#include <cstdio>

#include "base/guard.hpp"
#include "base/json_text.hpp"
#include "base/memory.hpp"
#include "base/names.hpp"
#include "base/url.hpp"
#include "bridge/reply_encoding.hpp"

namespace morva::bridge {

std::string body_too_large_text() {
  return "the request body is larger than the limit of " +
         std::to_string(platform::kMaxRequestBody) + " bytes";
}

std::string busy_text() {
  return std::string(names::kShellWord) +
         " is reading too many large calls at once; try this one again when they are done";
}

std::string message_too_large_text() {
  return "the call message is longer than the limit of " +
         std::to_string(platform::kMaxMessageLength) + " characters; it was not read";
}

namespace {

// A call at least this large leaves enough freed memory behind to be worth giving back.
constexpr std::size_t kLargeCall = std::size_t{1} * 1024 * 1024;

}  // namespace

std::string message_page_url(bool sealed, std::string_view committed_url) {
  const bool committed_private = is_private_origin(committed_url);
  if (sealed)
    return committed_private ? std::string(committed_url) : std::string(names::kPrivateOrigin);
  return committed_private || committed_url.empty() ? std::string("null")
                                                    : std::string(committed_url);
}

Bridge::Bridge(BridgeKeys keys, platform::MainLoop& loop, Route route)
    : keys_(std::move(keys)), loop_(loop), route_(std::move(route)) {}

void Bridge::handle_scheme_request(const std::shared_ptr<platform::Page>& page,
                                   platform::SchemeRequest request,
                                   std::shared_ptr<platform::Responder> responder) {
  if (auto answer = answer_without_call(request.method)) {
    add_cors_headers(*answer);
    responder->respond(std::move(*answer));
    return;
  }
  if (!page) {
    responder->respond(failure_response(kPageGoneText));
    return;
  }
  switch (request.body_state) {
    case platform::SchemeRequest::BodyState::kComplete:
      break;
    case platform::SchemeRequest::BodyState::kTooLarge:
      responder->respond(failure_response(body_too_large_text(), 413));
      return;
    case platform::SchemeRequest::BodyState::kOverBudget:
      responder->respond(failure_response(busy_text(), 503));
      return;
    case platform::SchemeRequest::BodyState::kFailed:
      // A partial body is never routed as if it were the whole call.
      responder->respond(
          failure_response(std::string(kBodyReadFailedText) +
                           (request.body_error.empty() ? "" : ": " + request.body_error)));
      return;
  }
  auto head = read_scheme_head(request);
  if (!head) {
    responder->respond(failure_response(head.error()));
    return;
  }
  if (request.body.size() >= kLargeCall) loop_.post(return_free_memory);
  // A call with the wrong key is only checked as far as an answer is owed for it: a body that
  // does not read is answered, and nothing is built.
  const bool key_ok = head->call.invoke_key == keys_.invoke_key;
  auto arguments = read_scheme_arguments(*head, std::move(request.body), key_ok);
  if (!arguments) {
    responder->respond(failure_response(arguments.error()));
    return;
  }
  // A call with the wrong key is dropped with its responder: the page never hears back.
  if (!key_matches(head->call.invoke_key, *page, request.sender)) return;
  IncomingCall call = std::move(head->call);
  call.arguments = std::move(*arguments);
  call.headers = std::move(request.headers);
  // The answer to a request goes back to the document that made it, whatever the page shows.
  route(*page, std::move(call), [responder = std::move(responder)](Reply reply) {
    responder->respond(scheme_response(std::move(reply)));
  });
}

void Bridge::handle_message(const std::shared_ptr<platform::Page>& page,
                            platform::IpcMessage message) {
  if (!page) return;
  if (message.too_large) {
    page->evaluate_script("console.error(" + json_quote(message_too_large_text()) + ")");
    return;
  }
  if (message.text.size() >= kLargeCall) loop_.post(return_free_memory);
  auto head = scan_message(message.text);
  if (!head) {
    page->evaluate_script("console.error(" + json_quote(head.error()) + ")");
    return;
  }
  if (!key_matches(head->invoke_key, *page, message.sender)) return;
  auto call = read_message_call(message.text, std::move(*head));
  if (!call) {
    page->evaluate_script("console.error(" + json_quote(call.error()) + ")");
    return;
  }
  call->url = message_page_url(call->local_seal && *call->local_seal == keys_.local_seal,
                               message.sender.committed_url);
  const std::uint32_t callback = call->callback;
  const std::uint32_t error = call->error;
  std::string document = call->document;
  // The reply may come from a worker; the script is built there and only its evaluation waits
  // for the main loop, where the page may have gone meanwhile. A reply given on the main thread
  // (a refusal, a command that answers at once) is evaluated now: a trip through the loop would
  // add a wake-up and a dispatch to every such call.
  route(*page, std::move(*call),
        [&loop = loop_, target = std::weak_ptr<platform::Page>(page), callback, error,
         document = std::move(document)](Reply reply) mutable {
          auto script = callback_script(reply, callback, error, document);
          // A call that named no document can be answered into none.
          if (script.empty()) return;
          auto deliver = [target = std::move(target), script = std::move(script)] {
            if (const auto page = target.lock()) page->evaluate_script(script);
          };
          if (loop.on_loop_thread()) {
            deliver();
          } else {
            loop.post(std::move(deliver));
          }
        });
}

bool Bridge::key_matches(std::string_view key, const platform::Page& page,
                         const platform::Sender& sender) {
  if (key == keys_.invoke_key) return true;
  // One line per document: a page that sends wrong keys in a loop fills no log.
  auto [reported, first] = wrong_key_reported_.try_emplace(page.label(), sender.generation);
  if (!first && reported->second == sender.generation) return false;
  reported->second = sender.generation;
  std::fprintf(stderr,
               "%s: the invoke key of a call from a page did not match; the call was dropped "
               "(further ones from this page's document are dropped without a word)\n",
               std::string(names::kShellWord).c_str());
  return false;
}

void Bridge::route(const platform::Page& page, IncomingCall&& call, ReplyChannel::Sink sink) {
  PageCall out;
  out.command = std::move(call.command);
  out.arguments = std::move(call.arguments);
  out.window_label = page.window_label();
  out.webview_label = page.label();
  out.url = std::move(call.url);
  out.document = std::move(call.document);
  out.headers = std::move(call.headers);
  out.reply = std::make_shared<ReplyChannel>(std::move(sink));
  auto reply = out.reply;
  try {
    route_(std::move(out));
  } catch (const std::exception& e) {
    fail_unanswered(*reply, e.what());
  } catch (...) {
    fail_unanswered(*reply, "unknown exception");
  }
}

void Bridge::fail_unanswered(ReplyChannel& reply, std::string_view what) {
  report_exception("a page call", what);
  // The handler may have answered before it failed; the page keeps that answer.
  reply.try_fail("the call failed inside " + std::string(names::kShellWord) + ": " +
                 std::string(what));
}

}  // namespace morva::bridge
