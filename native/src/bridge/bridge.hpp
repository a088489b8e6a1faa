#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/ipc_request.hpp"
#include "calls/page_call.hpp"
#include "platform/platform.hpp"

namespace morva::bridge {

// The answer to a call whose page is gone.
inline constexpr std::string_view kPageGoneText = "failed to acquire webview reference";

// The answers to a request whose body the backend could not take whole.
std::string body_too_large_text();
inline constexpr std::string_view kBodyReadFailedText = "the request body could not be read";

// The host side of the command channel: checks each call's invoke key, turns it into a page
// call for the router and carries the one reply back by the path the call came by.
class Bridge {
 public:
  using Route = std::function<void(PageCall)>;
  using FindPage = std::function<std::shared_ptr<platform::Page>(const std::string& label)>;

  Bridge(std::string invoke_key, platform::MainLoop& loop, Route route, FindPage find_page);

  // A request of the `ipc` scheme from the page labelled `page_label`. Main thread. Every request
  // that carries a call with this run's key gets exactly one answer, even when handling it fails.
  void handle_scheme_request(const std::string& page_label, platform::SchemeRequest request,
                             std::shared_ptr<platform::Responder> responder);
  // A text message posted by the page labelled `page_label`. Main thread. A call that fails
  // inside the host is answered with an error, never left pending.
  void handle_message(const std::string& page_label, std::string text);

 private:
  // False, after one line on standard error, when the call's key is not this run's.
  bool key_matches(const IncomingCall& call) const;
  void route(const platform::Page& page, IncomingCall&& call, ReplyChannel::Sink sink);
  static void fail_unanswered(ReplyChannel& reply, std::string_view what);

  std::string invoke_key_;
  platform::MainLoop& loop_;
  Route route_;
  FindPage find_page_;
};

}  // namespace morva::bridge
