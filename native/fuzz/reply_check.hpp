#pragma once

// Answers a call with its own arguments, as the echo command of the test build does, and checks
// the message path's script: it must call back the right id and carry the reply's JSON exactly,
// either as a literal or as a JSON.parse string whose escapes undo to that JSON.

#include <string>
#include <variant>

#include "base/names.hpp"
#include "bridge/ipc_request.hpp"
#include "bridge/reply_encoding.hpp"
#include "fuzz_input.hpp"

namespace morva::fuzz {

inline std::string unescape_literal(std::string_view literal) {
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    char c = literal[i];
    if (c == '\\') {
      check(i + 1 < literal.size(), "no dangling backslash");
      c = literal[++i];
      check(c == '\\' || c == '\'' || c == 'n' || c == 'r', "only the known escapes");
      c = c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    } else {
      check(c != '\'' && c != '\n' && c != '\r', "quotes and line breaks are escaped");
    }
    out += c;
  }
  return out;
}

inline void answer_with_arguments(const bridge::IncomingCall& call) {
  Reply reply;
  int replies = 0;
  ReplyChannel channel([&](Reply r) {
    reply = std::move(r);
    ++replies;
  });
  if (const auto* bytes = std::get_if<Bytes>(&call.arguments)) {
    channel.ok_bytes(*bytes);
  } else {
    channel.ok(std::get<nlohmann::json>(call.arguments));
  }
  check(replies == 1, "the channel delivers one reply");

  // Addressed to a document, as every reply on the message path is.
  constexpr std::string_view kDocument = "00112233445566778899aabbccddeeff";
  const std::string script = bridge::callback_script(reply, call.callback, call.error, kDocument);
  const std::uint32_t id = reply.kind == Reply::Kind::kError ? call.error : call.callback;
  const std::string head = "if(window." + std::string(names::kBridgeObject) + "." +
                           std::string(names::kDocumentIdMember) + "===\"" +
                           std::string(kDocument) + "\"){window." +
                           std::string(names::kBridgeObject) + ".runCallback(" +
                           std::to_string(id) + ", ";
  check(script.starts_with(head) && script.ends_with(")}"), "the script calls back the right id");
  const std::string_view data =
      std::string_view(script).substr(head.size(), script.size() - head.size() - 2);
  std::string carried(data);
  if (data.starts_with("JSON.parse('")) {
    check(data.ends_with("')"), "the JSON.parse string is closed");
    carried = unescape_literal(data.substr(12, data.size() - 14));
  }
  if (reply.kind == Reply::Kind::kBytes) {
    check(nlohmann::json::parse(carried) == nlohmann::json(reply.bytes), "bytes arrive as numbers");
  } else {
    check(carried == reply.json, "the reply's JSON arrives unchanged");
    if (reply.kind == Reply::Kind::kJson) {
      // Compared with the value as JSON writes it: a number too large for a double was read as
      // an infinity, which JSON (like the page's own encoder) writes as null.
      const auto& sent = std::get<nlohmann::json>(call.arguments);
      check(nlohmann::json::parse(carried) == nlohmann::json::parse(sent.dump()),
            "the echoed value is the value sent");
    }
  }

  const platform::Response response = bridge::scheme_response(std::move(reply));
  check(response.status == 200, "a reply is answered with 200");
}

}  // namespace morva::fuzz
