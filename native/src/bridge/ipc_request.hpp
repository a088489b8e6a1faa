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
  // The calling page: the Origin header on the scheme path; the bridge fills it from the web view
  // on the message path.
  std::string url;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  Arguments arguments = nlohmann::json::object();
  Headers headers;
};

// The answer to a request of the `ipc` scheme that carries no call (OPTIONS, or a method other
// than POST), without the cross-origin headers; nullopt for a POST.
std::optional<platform::Response> answer_without_call(std::string_view method);

// Reads a POST of the `ipc` scheme in its fixed order; the error is the text of the first
// failure. Takes the request's headers and body.
std::expected<IncomingCall, std::string> read_scheme_call(platform::SchemeRequest&& request);

// Reads a call posted as a text message; the error says why the text is not a call message.
std::expected<IncomingCall, std::string> read_message_call(std::string_view text);

// The command name a scheme request URI carries: its path without the leading "/",
// percent-decoded, with ill-formed UTF-8 replaced.
std::string command_from_uri(std::string_view uri);

}  // namespace morva::bridge
