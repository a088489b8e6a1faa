#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "calls/page_call.hpp"
#include "platform/platform.hpp"

namespace morva::bridge {

// A call as the page sent it, before its invoke key has been checked.
struct IncomingCall {
  std::string command;
  std::string invoke_key;
  // The calling page: the Origin header on the scheme path; the bridge decides it on the message
  // path.
  std::string url;
  // The id the sending document's bridge script drew for it (document_id_is_valid); empty when
  // the call named none, and then nothing is ever delivered back into a page for it but the
  // answer to a scheme request.
  std::string document;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  Arguments arguments = nlohmann::json::object();
  Headers headers;
  // Message path: the seal of Morva's own pages the message carried, if any.
  std::optional<std::string> local_seal;
};

// Whether `id` has the form of a document id: 32 lower-case hexadecimal digits.
bool document_id_is_valid(std::string_view id);

// The answer to a request of the `ipc` scheme that carries no call (OPTIONS, or a method other
// than POST), without the cross-origin headers; nullopt for a POST.
std::optional<platform::Response> answer_without_call(std::string_view method);

// What a POST of the `ipc` scheme says before its body, read in the fixed order.
struct SchemeCallHead {
  IncomingCall call;  // everything but the arguments and the headers
  enum class Body { kBytes, kJson, kUnsupported } body = Body::kBytes;
  std::string content_type;  // as the request gave it, for the failure text
};

// Reads a POST of the `ipc` scheme up to its body; the error is the text of the first failure.
std::expected<SchemeCallHead, std::string> read_scheme_head(const platform::SchemeRequest& request);

// The arguments in the body, by the head's content type. A JSON body is checked within the
// bounds before any tree is built. With `build` false the body is only checked, as for a call
// that will not run: nothing is kept and the answer is an empty object.
std::expected<Arguments, std::string> read_scheme_arguments(const SchemeCallHead& head,
                                                            Bytes&& body, bool build);

// Reads a POST of the `ipc` scheme in its fixed order; the error is the text of the first
// failure. Takes the request's headers and body.
std::expected<IncomingCall, std::string> read_scheme_call(platform::SchemeRequest&& request);

// What one pass over a call message finds, building no tree: every member the host checks
// before it looks at the arguments.
struct MessageHead {
  std::string command;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string invoke_key;
  std::string document;
  std::optional<std::string> local_seal;
};

// Reads a call message's members in one pass within the call bounds, without building the
// arguments; the error says why the text is not a call message.
std::expected<MessageHead, std::string> scan_message(std::string_view text);

// The call a message carries, its arguments and headers included; the same errors as
// scan_message. Call it once the key has been checked: this builds the tree.
std::expected<IncomingCall, std::string> read_message_call(std::string_view text);
// The same for a text scan_message has read into `head` already.
std::expected<IncomingCall, std::string> read_message_call(std::string_view text, MessageHead head);

// The command name a scheme request URI carries: its path without the leading "/",
// percent-decoded, with ill-formed UTF-8 replaced.
std::string command_from_uri(std::string_view uri);

}  // namespace morva::bridge
