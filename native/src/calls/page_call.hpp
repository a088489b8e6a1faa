#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "manifest/command_grant.hpp"

namespace morva {

// What a page sent as the command's arguments: a JSON value (normally an object of named
// arguments) or raw bytes.
using Arguments = std::variant<nlohmann::json, Bytes>;

// One answer to a page call, already encoded for the wire.
struct Reply {
  enum class Kind { kJson, kBytes, kError };
  Kind kind = Kind::kJson;
  // kJson: the JSON text of the value; kError: the JSON text of the error value.
  std::string json;
  // kBytes only.
  Bytes bytes;

  bool operator==(const Reply&) const = default;
};

// What a command answers on success: a JSON value (most commands), raw bytes, or a reply that
// was encoded before (a payload kept for its page to fetch).
using AnswerValue = std::variant<nlohmann::json, Bytes, Reply>;
// A command's answer: its value, or the text the call fails with.
using Answer = std::expected<AnswerValue, std::string>;

// Takes exactly one answer for a call, from any thread, and hands it to the transport the call
// came by. A second answer is a programming error and ends the program.
class ReplyChannel {
 public:
  using Sink = std::function<void(Reply)>;
  explicit ReplyChannel(Sink sink) : sink_(std::move(sink)) {}
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;

  // Success with a JSON value. A value that cannot be encoded (a text that is not UTF-8) becomes
  // a failure carrying the encoder's message, so the page still hears back.
  void ok(const nlohmann::json& value);
  // Success with a JSON text the caller has already encoded.
  void ok_json_text(std::string json_text);
  void ok_bytes(Bytes bytes);
  // Failure with an error value; every failure of this program is a text.
  void fail_value(const nlohmann::json& error);
  void fail(std::string_view text) { fail_value(nlohmann::json(std::string(text))); }
  // Success with the answer's value, or failure with its text.
  void settle(Answer answer);

  bool answered() const;
  // Fails the call unless it has been answered already; says whether it did. For the one place
  // that answers a call whose handler broke off at an unknown point.
  bool try_fail(std::string_view text);

 private:
  void deliver(Reply reply);
  // Takes the sink if the call is still unanswered and marks it answered.
  Sink claim();

  mutable std::mutex mutex_;
  bool answered_ = false;
  Sink sink_;
};

// The record the bridge builds for every call and the router delivers.
struct PageCall {
  std::string command;
  Arguments arguments = nlohmann::json::object();
  std::string window_label;
  std::string webview_label;
  std::string url;
  // The id the calling document drew (32 hexadecimal digits), or empty. Whatever is later sent
  // into the page for this call (an event, a menu item's click) is addressed to it, so that it
  // reaches no other document the page shows by then.
  std::string document;
  Headers headers;
  std::shared_ptr<ReplyChannel> reply;
  // The permission entries that let the call run; services read their command scopes from them.
  std::vector<CommandGrant> grants;
};

}  // namespace morva
