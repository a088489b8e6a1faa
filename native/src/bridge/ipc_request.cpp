#include "bridge/ipc_request.hpp"

#include "base/names.hpp"
#include "base/text.hpp"
#include "base/url.hpp"

namespace morva::bridge {
namespace {

using platform::Response;

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kJson = "application/json";

std::string shell_word() { return std::string(names::kShellWord); }

// Header values the bridge reads must be tab or the printable ASCII range.
bool is_visible_ascii(std::string_view value) {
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
  std::size_t at = skip_token(s, 0);
  if (at == 0 || at >= s.size() || s[at] != '/') return std::nullopt;
  const std::size_t sub = at + 1;
  at = skip_token(s, sub);
  if (at == sub) return std::nullopt;
  MediaType out;
  out.essence.reserve(at);
  for (std::size_t i = 0; i < at; ++i) {
    const char c = s[i];
    out.essence += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (;;) {
    at = skip_blanks(s, at);
    if (at == s.size()) return out;
    if (s[at] != ';') return std::nullopt;
    at = skip_blanks(s, at + 1);
    if (at == s.size() || s[at] == ';') continue;
    const std::size_t name_end = skip_token(s, at);
    if (name_end == at || name_end >= s.size() || s[name_end] != '=') return std::nullopt;
    at = name_end + 1;
    if (at < s.size() && s[at] == '"') {
      for (++at; at < s.size() && s[at] != '"'; ++at) {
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
  const std::string prefix = shell_word() + " " + std::string(what) + " header value must be a ";
  auto text = required_header(headers, name, prefix + "string");
  if (!text) return std::unexpected(text.error());
  auto id = parse_id(*text);
  if (!id) return std::unexpected(prefix + "numeric string");
  return *id;
}

std::expected<std::uint32_t, std::string> id_field(const nlohmann::json& message,
                                                   const char* name) {
  auto it = message.find(std::string(name));
  if (it == message.end()) return std::unexpected("missing field `" + std::string(name) + "`");
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX) {
    return std::unexpected("invalid type for field `" + std::string(name) +
                           "`: expected an unsigned 32-bit number");
  }
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

std::expected<std::string, std::string> text_field(const nlohmann::json& message,
                                                   std::string_view name) {
  auto it = message.find(std::string(name));
  if (it == message.end()) return std::unexpected("missing field `" + std::string(name) + "`");
  if (!it->is_string()) {
    return std::unexpected("invalid type for field `" + std::string(name) + "`: expected a string");
  }
  return it->get<std::string>();
}

}  // namespace

std::optional<Response> answer_without_call(std::string_view method) {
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
  return is_utf8(bytes) ? bytes : utf8_lossy(bytes);
}

std::expected<IncomingCall, std::string> read_scheme_call(platform::SchemeRequest&& request) {
  IncomingCall call;
  call.command = command_from_uri(request.uri);

  // The type is judged now, but whether it is one the bridge reads only when the body is.
  std::string content_type(kOctetStream);
  MediaType media{std::string(kOctetStream), false};
  if (const std::string* value = find_header(request.headers, "Content-Type");
      value != nullptr && is_visible_ascii(*value)) {
    const std::size_t first = skip_blanks(*value, 0);
    std::size_t last = value->size();
    while (last > first && ((*value)[last - 1] == ' ' || (*value)[last - 1] == '\t')) --last;
    content_type = value->substr(first, last - first);
    auto parsed = parse_media_type(content_type);
    if (!parsed) return std::unexpected(std::string("unknown content type"));
    media = std::move(*parsed);
  }

  auto key = required_header(request.headers, names::kInvokeKeyHeader,
                             shell_word() + " invoke key header value must be a string");
  if (!key) return std::unexpected(key.error());
  call.invoke_key = std::move(*key);

  auto origin = required_header(request.headers, "Origin", "Origin header value must be a string");
  if (!origin) return std::unexpected(origin.error());
  if (!is_url(*origin)) return std::unexpected(std::string("Origin header is not a valid URL"));
  call.url = std::move(*origin);

  auto callback = id_header(request.headers, names::kCallbackHeader, "callback");
  if (!callback) return std::unexpected(callback.error());
  call.callback = *callback;
  auto error = id_header(request.headers, names::kErrorHeader, "error");
  if (!error) return std::unexpected(error.error());
  call.error = *error;

  if (!media.has_parameters && media.essence == kOctetStream) {
    call.arguments = std::move(request.body);
  } else if (!media.has_parameters && media.essence == kJson) {
    if (request.body.empty()) {
      call.arguments = nlohmann::json::object();
    } else {
      try {
        call.arguments = nlohmann::json::parse(request.body.begin(), request.body.end());
      } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string(e.what()));
      }
    }
  } else {
    return std::unexpected("content type " + content_type + " is not implemented");
  }

  call.headers = std::move(request.headers);
  return call;
}

std::expected<IncomingCall, std::string> read_message_call(std::string_view text) {
  nlohmann::json message;
  try {
    message = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!message.is_object())
    return std::unexpected(std::string("a call message must be a JSON object"));

  IncomingCall call;
  auto cmd = text_field(message, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  call.command = std::move(*cmd);
  auto callback = id_field(message, "callback");
  if (!callback) return std::unexpected(callback.error());
  call.callback = *callback;
  auto error = id_field(message, "error");
  if (!error) return std::unexpected(error.error());
  call.error = *error;

  // An absent payload is what the page's JSON encoder leaves of an undefined one; the scheme
  // path reads the matching empty body as an empty object too.
  if (auto it = message.find("payload"); it != message.end()) call.arguments = std::move(*it);

  if (auto options = message.find("options"); options != message.end() && !options->is_null()) {
    if (!options->is_object()) {
      return std::unexpected(std::string("invalid type for field `options`: expected an object"));
    }
    if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
      if (!headers->is_object()) {
        return std::unexpected(
            std::string("invalid type for field `options.headers`: expected an object"));
      }
      for (auto& [name, value] : headers->items()) {
        if (!value.is_string()) {
          return std::unexpected("invalid type for header `" + name + "`: expected a string");
        }
        call.headers.emplace_back(name, value.get<std::string>());
      }
    }
  }

  auto key = text_field(message, names::kInvokeKeyField);
  if (!key) return std::unexpected(key.error());
  call.invoke_key = std::move(*key);
  return call;
}

}  // namespace morva::bridge
