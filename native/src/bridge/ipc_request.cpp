/*
 * Turns the two ways a page sends a call into an IncomingCall. A scheme request is read in two
 * steps. read_scheme_head takes the command from the URI, takes the key, origin, ids and document
 * from headers, and judges the Content-Type. read_scheme_arguments then reads the body, or only
 * checks it when build is false. A posted message is first scanned by MessageScanner for its head
 * members without building a tree; only then does read_message_call parse it whole.
 */
#include "bridge/ipc_request.hpp"

#include <map>

#include "base/names.hpp"
#include "base/text.hpp"
#include "base/try.hpp"
#include "base/url.hpp"
#include "bridge/json_scan.hpp"

namespace morva::bridge {
namespace {

using platform::Response;

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";

std::string shell_word() { return std::string(names::kShellWord); }

// Header values the bridge reads must be tab or the printable ASCII range.
bool is_visible_ascii(std::string_view value) {
  // Bytes at 0x80 and above fail either way: negative where char is signed, above 0x7E where it is
  // not.
  for (const char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::size_t skip_token(std::string_view s, std::size_t at) {
  while (at < s.size() && is_token_char(s[at])) ++at;
  return at;
}

std::size_t skip_blanks(std::string_view s, std::size_t at) {
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
  return at;
}

struct MediaType {
  std::string essence;  // lower case
  bool has_parameters = false;
};

// type "/" subtype *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] )
std::optional<MediaType> parse_media_type(std::string_view s) {
  // Example: for "application/json; charset=utf-8", at stops at 11 and then 16, giving essence
  // "application/json". The loop then reads the ";", skips the blank, takes the token charset up
  // to "=" and the token value, sets has_parameters and returns at the end.
  std::size_t at = skip_token(s, 0);
  if (at == 0 || at >= s.size() || s[at] != '/') return std::nullopt;
  const std::size_t sub = at + 1;
  at = skip_token(s, sub);
  if (at == sub) return std::nullopt;
  MediaType out;
  out.essence = ascii_lower(s.substr(0, at));
  for (;;) {
    at = skip_blanks(s, at);
    if (at == s.size()) return out;
    if (s[at] != ';') return std::nullopt;
    at = skip_blanks(s, at + 1);
    // An empty parameter is allowed and sets nothing: "application/json;" has no parameters and
    // still reads as JSON.
    if (at == s.size() || s[at] == ';') continue;
    const std::size_t name_end = skip_token(s, at);
    if (name_end == at || name_end >= s.size() || s[name_end] != '=') return std::nullopt;
    at = name_end + 1;
    if (at < s.size() && s[at] == '"') {
      for (++at; at < s.size() && s[at] != '"'; ++at) {
        // A backslash skips the byte after it. One at the very end pushes at past the size, which
        // the check below catches like an unclosed quote.
        if (s[at] == '\\') ++at;
      }
      if (at >= s.size()) return std::nullopt;
      ++at;
    } else {
      const std::size_t value_end = skip_token(s, at);
      if (value_end == at) return std::nullopt;
      at = value_end;
    }
    out.has_parameters = true;
  }
}

bool is_url(std::string_view text) {
  const auto url = Url::parse(text);
  return url && url->is_absolute();
}

// A decimal unsigned 32-bit number; a leading "+" is allowed, nothing else around the digits.
std::optional<std::uint32_t> parse_id(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit, so the sum never grows past 64 bits: "4294967296" fails at its
    // last digit. A lone "+" fails, and so does "-1".
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// A required bridge header that must be visible ASCII; the error is the failure text.
std::expected<std::string, std::string> required_header(const Headers& headers,
                                                        std::string_view name,
                                                        std::string_view not_text_failure) {
  const std::string* value = find_header(headers, name);
  if (value == nullptr) return std::unexpected("missing " + std::string(name) + " header");
  if (!is_visible_ascii(*value)) return std::unexpected(std::string(not_text_failure));
  return *value;
}

std::expected<std::uint32_t, std::string> id_header(const Headers& headers, std::string_view name,
                                                    std::string_view what) {
  // The two failures differ only in their last words: "string" when the value is not visible
  // ASCII, "numeric string" when it is not a decimal id.
  const std::string prefix = shell_word() + " " + std::string(what) + " header value must be a ";
  const std::string text = MORVA_TRY(required_header(headers, name, prefix + "string"));
  auto id = parse_id(text);
  if (!id) return std::unexpected(prefix + "numeric string");
  return *id;
}

constexpr std::string_view kU32Text = "expected an unsigned 32-bit number";

std::string invalid_field(std::string_view name, std::string_view expected) {
  return "invalid type for field `" + std::string(name) + "`: " + std::string(expected);
}

// The members of a call message the host checks before the arguments, met in one pass. Of a
// name given twice the last counts, as in the tree the reader builds.
class MessageScanner final : public JsonScanner {
 public:
  MessageScanner() : JsonScanner(kCallJsonBounds) {}

  // The first reason the text is not a call message, in the order the members are checked.
  std::expected<MessageHead, std::string> head() const {
    // The checks run in a fixed order, so a message that is wrong in several ways reports the
    // earliest: shape, cmd, callback, error, options, headers, then the key.
    if (!object_) return std::unexpected(std::string("a call message must be a JSON object"));
    if (!command_) return std::unexpected(std::string("missing field `cmd`"));
    if (!command_->is_string) return std::unexpected(invalid_field("cmd", "expected a string"));
    for (const auto* id : {&callback_, &error_}) {
      const char* name = id == &callback_ ? "callback" : "error";
      // A member that is present but not an unsigned 32-bit number has an Id with no number, so it
      // is called the wrong type rather than missing.
      if (!*id) return std::unexpected("missing field `" + std::string(name) + "`");
      if (!(*id)->number) return std::unexpected(invalid_field(name, kU32Text));
    }
    // Absent or null options and headers pass; only another kind fails.
    if (options_ == Shape::kOther) {
      return std::unexpected(invalid_field("options", "expected an object"));
    }
    if (headers_ == Shape::kOther) {
      return std::unexpected(invalid_field("options.headers", "expected an object"));
    }
    // The tree walks a header object's members in name order.
    for (const auto& [name, is_text] : header_texts_) {
      if (!is_text)
        return std::unexpected("invalid type for header `" + name + "`: expected a string");
    }
    const std::string key_field(names::kInvokeKeyField);
    if (!key_) return std::unexpected("missing field `" + key_field + "`");
    if (!key_->is_string) return std::unexpected(invalid_field(key_field, "expected a string"));

    MessageHead out;
    out.command = command_->text;
    out.callback = callback_->number.value_or(0);
    out.error = error_->number.value_or(0);
    out.invoke_key = key_->text;
    // A document or seal that is not a string is left out rather than refused.
    if (document_ && document_->is_string) out.document = document_->text;
    if (seal_ && seal_->is_string) out.local_seal = seal_->text;
    return out;
  }

 private:
  enum class Shape { kAbsent, kNull, kObject, kOther };
  struct Text {
    bool is_string = false;
    std::string text;
  };
  struct Id {
    std::optional<std::uint32_t> number;  // none: not an unsigned 32-bit number
  };

  void seen(const Value& v) override {
    // Depth 0 is the whole message. Members below are recorded only when it is an object, and
    // path[0] names the top-level member.
    if (v.depth == 0) {
      object_ = v.kind == Kind::kObject;
      return;
    }
    if (!object_) return;
    const std::string& member = v.path[0];
    if (v.depth == 1) {
      top_level(member, v);
    } else if (v.depth == 2 && member == "options" && options_ == Shape::kObject &&
               v.path[1] == "headers") {
      headers_ = shape(v.kind);
      // A repeated headers member starts its header list afresh, as a repeated options member
      // does, so only the last one counts.
      header_texts_.clear();
    } else if (v.depth == 3 && member == "options" && options_ == Shape::kObject &&
               v.path[1] == "headers" && headers_ == Shape::kObject) {
      // Keyed by header name, so a repeated name keeps its last kind.
      header_texts_[v.path[2]] = v.kind == Kind::kString;
    }
  }

  void top_level(const std::string& member, const Value& v) {
    if (member == "cmd") {
      command_ = text_of(v);
    } else if (member == "callback") {
      callback_ = id_of(v);
    } else if (member == "error") {
      error_ = id_of(v);
    } else if (member == "options") {
      options_ = shape(v.kind);
      headers_ = Shape::kAbsent;
      header_texts_.clear();
    } else if (member == names::kInvokeKeyField) {
      key_ = text_of(v);
    } else if (member == names::kDocumentField) {
      document_ = text_of(v);
    } else if (member == names::kLocalSealField) {
      seal_ = text_of(v);
    }
  }

  static Shape shape(Kind kind) {
    if (kind == Kind::kNull) return Shape::kNull;
    return kind == Kind::kObject ? Shape::kObject : Shape::kOther;
  }
  static Text text_of(const Value& v) {
    if (v.kind != Kind::kString) return {};
    return {true, *v.text};
  }
  static Id id_of(const Value& v) {
    // Only Kind::kUnsigned qualifies; any other kind, or a value above UINT32_MAX, leaves number
    // empty.
    if (v.kind != Kind::kUnsigned || v.unsigned_value > UINT32_MAX) return {};
    return {static_cast<std::uint32_t>(v.unsigned_value)};
  }

  bool object_ = false;
  // Each optional stays empty until its member is seen; the inner Text or Id then records whether
  // the value had the right kind.
  std::optional<Text> command_;
  std::optional<Id> callback_;
  std::optional<Id> error_;
  Shape options_ = Shape::kAbsent;
  Shape headers_ = Shape::kAbsent;
  std::map<std::string, bool> header_texts_;
  std::optional<Text> key_;
  std::optional<Text> document_;
  std::optional<Text> seal_;
};

}  // namespace

std::optional<Response> answer_without_call(std::string_view method) {
  // Null means the request carries a call to read. OPTIONS is a preflight, answered with any
  // headers allowed. Every other method gets 405 with a plain-text reason.
  if (method == "POST") return std::nullopt;
  if (method == "OPTIONS") return Response{200, {{"Access-Control-Allow-Headers", "*"}}, {}};
  constexpr std::string_view kOnly = "only POST and OPTIONS are allowed";
  return Response{405, {{"Content-Type", "text/plain"}}, Bytes(kOnly.begin(), kOnly.end())};
}

std::string command_from_uri(std::string_view uri) {
  std::size_t at = uri.find(':');
  at = at == std::string_view::npos ? 0 : at + 1;
  if (uri.substr(at, 2) == "//") at = uri.find_first_of("/?#", at + 2);
  std::string_view path = at == std::string_view::npos ? std::string_view() : uri.substr(at);
  path = path.substr(0, path.find_first_of("?#"));
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);

  std::string bytes = percent_decode(path);
  // Percent escapes can name any byte, so bytes that are not UTF-8 are repaired before they become
  // a command name.
  return is_utf8(bytes) ? bytes : utf8_lossy(bytes);
}

bool document_id_is_valid(std::string_view id) {
  // Only lower-case hex counts: an upper-case or shorter id is not valid.
  if (id.size() != 32) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::expected<SchemeCallHead, std::string> read_scheme_head(
    const platform::SchemeRequest& request) {
  SchemeCallHead head;
  IncomingCall& call = head.call;
  call.command = command_from_uri(request.uri);

  // The type is judged now, but whether it is one the bridge reads only when the body is.
  head.content_type = std::string(kOctetStream);
  MediaType media{std::string(kOctetStream), false};
  // A Content-Type that is not visible ASCII is treated as absent, keeping the octet-stream
  // default, not refused.
  if (const std::string* value = find_header(request.headers, "Content-Type");
      value != nullptr && is_visible_ascii(*value)) {
    const std::size_t first = skip_blanks(*value, 0);
    std::size_t last = value->size();
    while (last > first && ((*value)[last - 1] == ' ' || (*value)[last - 1] == '\t')) --last;
    // The trimmed text as written is kept for the not-implemented failure; only essence is
    // lower-cased.
    head.content_type = value->substr(first, last - first);
    auto parsed = parse_media_type(head.content_type);
    if (!parsed) return std::unexpected(std::string("unknown content type"));
    media = std::move(*parsed);
  }
  // Any parameter, even a charset, makes the type unsupported. The essence ignores case, so
  // "Application/JSON" reads as JSON. An unsupported type fails only later, in
  // read_scheme_arguments, so the head still yields the key.
  if (!media.has_parameters && media.essence == kOctetStream) {
    head.body = SchemeCallHead::Body::kBytes;
  } else if (!media.has_parameters && media.essence == kJson) {
    head.body = SchemeCallHead::Body::kJson;
  } else {
    head.body = SchemeCallHead::Body::kUnsupported;
  }

  call.invoke_key =
      MORVA_TRY(required_header(request.headers, names::kInvokeKeyHeader,
                                shell_word() + " invoke key header value must be a string"));

  call.url =
      MORVA_TRY(required_header(request.headers, "Origin", "Origin header value must be a string"));
  // A relative reference fails here, so an Origin of "null", which parses with no scheme, is
  // refused.
  if (!is_url(call.url)) return std::unexpected(std::string("Origin header is not a valid URL"));

  call.callback = MORVA_TRY(id_header(request.headers, names::kCallbackHeader, "callback"));
  // Failures come back in header order: invoke key, Origin, callback, error.
  call.error = MORVA_TRY(id_header(request.headers, names::kErrorHeader, "error"));

  // Optional, and only ever used to address deliveries: a malformed one addresses nothing.
  if (const std::string* document = find_header(request.headers, names::kDocumentHeader);
      document != nullptr && document_id_is_valid(*document)) {
    call.document = *document;
  }
  return head;
}

std::expected<Arguments, std::string> read_scheme_arguments(const SchemeCallHead& head,
                                                            Bytes&& body, bool build) {
  switch (head.body) {
    case SchemeCallHead::Body::kBytes:
      // With build false the bytes are dropped and an empty object stands in.
      if (!build) return nlohmann::json::object();
      return std::move(body);
    case SchemeCallHead::Body::kJson:
      if (body.empty()) return nlohmann::json::object();
      if (!build) {
        // A syntax check that keeps nothing still owes the reader's text for a bad body.
        constexpr JsonBounds kAnySize{SIZE_MAX, SIZE_MAX};
        MORVA_TRY(check_json(body, kAnySize));
        return nlohmann::json::object();
      }
      return parse_bounded_json(body, kCallJsonBounds);
    case SchemeCallHead::Body::kUnsupported:
      break;
  }
  // Reached only for kUnsupported; the error quotes the content type as the page sent it, trimmed.
  return std::unexpected("content type " + head.content_type + " is not implemented");
}

std::expected<IncomingCall, std::string> read_scheme_call(platform::SchemeRequest&& request) {
  SchemeCallHead head = MORVA_TRY(read_scheme_head(request));
  head.call.arguments =
      MORVA_TRY(read_scheme_arguments(head, std::move(request.body), /*build=*/true));
  head.call.headers = std::move(request.headers);
  return std::move(head.call);
}

std::expected<MessageHead, std::string> scan_message(std::string_view text) {
  MessageScanner scanner;
  // A syntax failure returns the scanner's text. head() runs only after the whole text is scanned,
  // so the last-given members win.
  MORVA_TRY(scanner.run(text));
  return scanner.head();
}

std::expected<IncomingCall, std::string> read_message_call(std::string_view text) {
  return read_message_call(text, MORVA_TRY(scan_message(text)));
}

std::expected<IncomingCall, std::string> read_message_call(std::string_view text,
                                                           MessageHead head) {
  IncomingCall call;
  call.command = std::move(head.command);
  call.callback = head.callback;
  call.error = head.error;
  call.invoke_key = std::move(head.invoke_key);
  // A document id that is not 32 lower-case hex digits is dropped.
  if (document_id_is_valid(head.document)) call.document = std::move(head.document);
  call.local_seal = std::move(head.local_seal);

  nlohmann::json message;
  try {
    // The text is read a second time, now into a whole tree, for the payload and headers that the
    // scan did not keep.
    message = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  // An absent payload is what the page's JSON encoder leaves of an undefined one; the scheme
  // path reads the matching empty body as an empty object too.
  if (auto it = message.find("payload"); it != message.end()) call.arguments = std::move(*it);
  // The scan has checked the options and their headers.
  if (auto options = message.find("options"); options != message.end() && options->is_object()) {
    if (auto headers = options->find("headers");
        headers != options->end() && headers->is_object()) {
      for (auto& [name, value] : headers->items()) {
        call.headers.emplace_back(name, value.get<std::string>());
      }
    }
  }
  return call;
}

}  // namespace morva::bridge
