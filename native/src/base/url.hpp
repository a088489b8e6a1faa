#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morva {

// The parts of a URI reference (RFC 3986) that Morva decides on. The one place that talks to the
// URI parser, so every caller agrees on what parses.
struct Url {
  std::string scheme;               // as written; empty for a relative reference
  std::string host;                 // without the brackets of an IP literal
  std::string port;                 // digits as written; empty when absent
  bool host_is_ip_literal = false;  // written in brackets: an IPv6 or future address

  // Parses the whole text; an embedded NUL or any other invalid byte makes it fail.
  static std::optional<Url> parse(std::string_view text);

  bool is_absolute() const { return !scheme.empty(); }
};

// Whether `url` is an address of Morva's private origin (its scheme and host, any port or path).
bool is_private_origin(std::string_view url);

// `reference` resolved against the absolute `base`, as text; nullopt when either does not parse.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);

}  // namespace morva
