#include "bridge/bridge.hpp"

#include <cstdio>

#include "base/guard.hpp"
#include "base/json_text.hpp"
#include "base/names.hpp"
#include "bridge/reply_encoding.hpp"

namespace morva::bridge {

std::string body_too_large_text() {
  return "the request body is larger than the limit of " +
         std::to_string(platform::kMaxRequestBody) + " bytes";
}

Bridge::Bridge(std::string invoke_key, platform::MainLoop& loop, Route route, FindPage find_page)
    : invoke_key_(std::move(invoke_key)),
      loop_(loop),
      route_(std::move(route)),
      find_page_(std::move(find_page)) {}

void Bridge::handle_scheme_request(const std::string& page_label, platform::SchemeRequest request,
                                   std::shared_ptr<platform::Responder> responder) {
  if (auto answer = answer_without_call(request.method)) {
    add_cors_headers(*answer);
    responder->respond(std::move(*answer));
    return;
  }
  const auto page = find_page_(page_label);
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
    case platform::SchemeRequest::BodyState::kFailed:
      // A partial body is never routed as if it were the whole call.
      responder->respond(
          failure_response(std::string(kBodyReadFailedText) +
                           (request.body_error.empty() ? "" : ": " + request.body_error)));
      return;
  }
  auto call = read_scheme_call(std::move(request));
  if (!call) {
    responder->respond(failure_response(call.error()));
    return;
  }
  // A call with the wrong key is dropped with its responder: the page never hears back.
  if (!key_matches(*call)) return;
  route(*page, std::move(*call), [responder = std::move(responder)](Reply reply) {
    responder->respond(scheme_response(std::move(reply)));
  });
}

void Bridge::handle_message(const std::string& page_label, std::string text) {
  const auto page = find_page_(page_label);
  if (!page) return;
  auto call = read_message_call(text);
  if (!call) {
    page->evaluate_script("console.error(" + json_quote(call.error()) + ")");
    return;
  }
  call->url = page->url();
  if (!key_matches(*call)) return;
  const std::uint32_t callback = call->callback;
  const std::uint32_t error = call->error;
  // The reply may come from a worker; the script is built there and only its evaluation waits
  // for the main loop, where the page is looked up again in case it has gone meanwhile. A reply
  // given on the main thread (a refusal, a command that answers at once) is evaluated now: a
  // trip through the loop would add a wake-up and a dispatch to every such call.
  route(*page, std::move(*call),
        [&loop = loop_, find_page = find_page_, page_label, callback, error](Reply reply) mutable {
          auto deliver = [find_page = std::move(find_page), page_label = std::move(page_label),
                          script = callback_script(reply, callback, error)] {
            if (const auto target = find_page(page_label)) target->evaluate_script(script);
          };
          if (loop.on_loop_thread()) {
            deliver();
          } else {
            loop.post(std::move(deliver));
          }
        });
}

bool Bridge::key_matches(const IncomingCall& call) const {
  if (call.invoke_key == invoke_key_) return true;
  std::fprintf(stderr,
               "%s: the invoke key of a call from a page did not match; the call was dropped\n",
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
