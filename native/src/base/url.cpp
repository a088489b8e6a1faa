/*
 * Wraps the uriparser C library. Parsed owns one parse for a single call. Url::parse copies its
 * scheme, host and port ranges into strings, resolve_url joins two parses and prints the result,
 * and is_private_origin compares a parse's scheme and host with the private origin's names.
 */
#include "base/url.hpp"

#include <uriparser/Uri.h>

#include "base/bytes.hpp"
#include "base/names.hpp"

namespace morva {
namespace {

std::string text_of(const UriTextRangeA& range) {
  // A component the text lacks has null range pointers and comes back empty.
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return std::string(range.first, range.afterLast);
}

// Owns one parse result for the length of a call.
class Parsed {
 public:
  explicit Parsed(std::string_view text) {
    // The parser refuses null pointers, which an empty view may hold.
    const char* first = text.empty() ? "" : text.data();
    const char* error_at = nullptr;
    ok_ = uriParseSingleUriExA(&uri_, first, first + text.size(), &error_at) == URI_SUCCESS;
  }
  ~Parsed() {
    if (ok_) uriFreeUriMembersA(&uri_);
  }
  // Copies are deleted because the destructor frees the parse's members; two owners would free
  // them twice.
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  explicit operator bool() const { return ok_; }
  const UriUriA& get() const { return uri_; }

 private:
  UriUriA uri_{};
  bool ok_ = false;
};

std::optional<std::string> to_text(const UriUriA& uri) {
  int chars = 0;
  if (uriToStringCharsRequiredA(&uri, &chars) != URI_SUCCESS) return std::nullopt;
  // One more byte for the terminator that uriToStringA writes; the resize drops it.
  std::string out(static_cast<std::size_t>(chars) + 1, '\0');
  if (uriToStringA(out.data(), &uri, chars + 1, nullptr) != URI_SUCCESS) return std::nullopt;
  out.resize(static_cast<std::size_t>(chars));
  return out;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  const Parsed parsed(text);
  if (!parsed) return std::nullopt;
  const UriUriA& uri = parsed.get();
  Url out;
  out.scheme = text_of(uri.scheme);
  out.host = text_of(uri.hostText);
  out.port = text_of(uri.portText);
  out.host_is_ip_literal = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
  return out;
}

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference) {
  const Parsed absolute(base);
  const Parsed relative(reference);
  if (!absolute || !relative) return std::nullopt;
  UriUriA joined{};
  std::optional<std::string> out;
  if (uriAddBaseUriA(&joined, &relative.get(), &absolute.get()) == URI_SUCCESS) {
    out = to_text(joined);
  }
  // Freed whether or not the join succeeded, after to_text has copied the text out.
  uriFreeUriMembersA(&joined);
  return out;
}

bool is_private_origin(std::string_view url) {
  // The base URL, morva://localhost, has no port, so "same scheme, host and port" adds nothing
  // to "same scheme and host".
  const auto parsed = Url::parse(url);
  // A text that does not parse is never of the private origin.
  return parsed && equals_ascii_ci(parsed->scheme, names::kPrivateScheme) &&
         equals_ascii_ci(parsed->host, names::kPrivateHost);
}

}  // namespace morva
