#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/ipc_request.hpp"
#include "calls/page_call.hpp"
#include "platform/platform.hpp"

namespace morva::bridge {

// The answer to a call whose page is gone.
inline constexpr std::string_view kPageGoneText = "failed to acquire webview reference";

// The answers to a request whose body the backend could not take whole, and to a message too
// long to read.
std::string body_too_large_text();
inline constexpr std::string_view kBodyReadFailedText = "the request body could not be read";
std::string busy_text();
std::string message_too_large_text();

// The run's secrets, drawn once at start-up.
struct BridgeKeys {
  // Every call must carry it.
  std::string invoke_key;
  // Only the bridge script of a page of Morva's private origin puts it on a message, and only
  // while its own document is of that origin: the message path's proof of where a call comes
  // from, which the posted text otherwise cannot give.
  std::string local_seal;
};

// The page address a message-path call is judged by, from the seal it carried (or not) and the
// address the page's main frame committed last. A message comes from the document that posted
// it, which may be leaving while another commits, so the committed address alone would judge
// a leaving page by its successor. With the seal the caller is a page of the private origin:
// the committed address if it is one, else the origin itself. Without it the caller is not: the
// committed address if that is of another origin, else "null", an address of no origin, which
// no permission names.
std::string message_page_url(bool sealed, std::string_view committed_url);

// The host side of the command channel: checks each call's invoke key, turns it into a page
// call for the router and carries the one reply back by the path the call came by, to the
// document that made it.
class Bridge {
 public:
  // Where a call goes once it is read and its key checked: the command router.
  using Route = std::function<void(PageCall)>;

  Bridge(BridgeKeys keys, platform::MainLoop& loop, Route route);

  // A request of the `ipc` scheme from `page`, null when the request's page has gone. Main
  // thread. Every request that carries a call with this run's key gets exactly one answer, even
  // when handling it fails. No JSON tree is built for a request whose key does not match.
  void handle_scheme_request(const std::shared_ptr<platform::Page>& page,
                             platform::SchemeRequest request,
                             std::shared_ptr<platform::Responder> responder);
  // A text message posted by `page`. Main thread. A call that fails inside the host is answered
  // with an error, never left pending. No JSON tree is built for a message whose key does not
  // match.
  void handle_message(const std::shared_ptr<platform::Page>& page, platform::IpcMessage message);

 private:
  // False when the key is not this run's; says so on standard error once per document.
  bool key_matches(std::string_view key, const platform::Page& page,
                   const platform::Sender& sender);
  void route(const platform::Page& page, IncomingCall&& call, ReplyChannel::Sink sink);
  static void fail_unanswered(ReplyChannel& reply, std::string_view what);

  BridgeKeys keys_;
  platform::MainLoop& loop_;
  Route route_;
  // Per page, the document generation whose wrong key was last reported (main thread).
  std::map<std::string, std::uint64_t> wrong_key_reported_;
};

}  // namespace morva::bridge
