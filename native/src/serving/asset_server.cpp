/*
 * Turns a window's start-page setting into the address and origin the window opens with, and
 * answers each request of the private scheme from the asset bundle. For a request, respond has
 * request_path strip the query, fragment and private origin from the URI. resolve_asset then
 * percent-decodes the path, tries the fallback keys in order and repairs HTML bodies that are not
 * UTF-8. content_type picks the header from the bytes and the requested name. Every answer from
 * respond or internal_error_response carries the caller's origin in Access-Control-Allow-Origin,
 * and a failed lookup becomes a 500 whose body is the error text.
 */
#include "serving/asset_server.hpp"

#include "base/log.hpp"
#include "base/names.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "serving/content_type.hpp"

namespace morva::serving {
namespace {

// Setting values are names a person wrote ("my page.html"); bytes a URI cannot hold are escaped
// before the value is read as a reference, as a URL parser would.
std::string escape_for_uri(std::string_view text) {
  // Unreserved and reserved URI characters plus '%', so an escape already in the value passes
  // through unchanged instead of being escaped twice; "my page.html" becomes "my%20page.html".
  static constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#@!$&'()*+,;=%";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (kAllowed.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble, then low nibble: the byte 0xE9 becomes "%E9".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Bundle keys begin with "/": "index.html" becomes "/index.html", while "/x.css" stays as it is.
std::string as_key(const std::string& candidate) {
  return candidate.starts_with('/') ? candidate : "/" + candidate;
}

}  // namespace

std::string start_url(const WindowUrl& url) {
  // External addresses are taken verbatim, without escaping.
  if (url.kind == WindowUrl::Kind::kExternal) return url.value;
  const std::string root(names::kPrivateOrigin);
  if (url.value == "index.html") return root;

  const std::string reference = escape_for_uri(url.value);
  // When resolve_url fails or gives an empty result, the escaped reference is appended to the
  // origin with a "/".
  if (auto joined = resolve_url(root, reference); joined && !joined->empty()) return *joined;
  return root + "/" + reference;
}

std::string window_origin(std::string_view start_url) {
  const auto uri = Url::parse(start_url);
  if (!uri) return "null";
  const std::string scheme = ascii_lower(uri->scheme);
  if (scheme.empty() || scheme == "data" || uri->host.empty()) return "null";
  std::string origin =
      scheme + "://" + (uri->host_is_ip_literal ? "[" + uri->host + "]" : uri->host);
  if (!uri->port.empty()) origin += ":" + uri->port;
  return origin;
}

std::string request_path(std::string_view uri) {
  const std::string_view prefix = names::kPrivateOrigin;
  // The query and fragment are cut before the prefix test. The returned path keeps its leading
  // "/", so "<origin>/a.png?v=2" gives "/a.png". The bare origin is not longer than the prefix, so
  // it gives "", which resolve_asset turns into index.html.
  uri = uri.substr(0, uri.find_first_of("?#"));
  // What follows the prefix must start the path; "morva://localhost.example/x" or
  // "morva://localhost:8080/x" name another host, whose path counts as empty.
  if (uri.size() > prefix.size() && uri.starts_with(prefix) && uri[prefix.size()] == '/') {
    return std::string(uri.substr(prefix.size()));
  }
  return {};
}

std::expected<ResolvedAsset, std::string> resolve_asset(const AssetBundle& bundle,
                                                        std::string_view path) {
  // One trailing slash is dropped. "/docs/" becomes "docs" after decoding, and the candidates are
  // "docs", "docs.html", "docs/index.html", "index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string name = utf8_lossy(percent_decode(path));
  if (name.empty()) {
    name = "index.html";
  } else if (name.starts_with('/')) {
    name.erase(0, 1);
  }

  // The last candidate makes every unknown path serve index.html; lookup fails only when
  // index.html is missing too.
  const std::string candidates[] = {name, name + ".html", name + "/index.html", "index.html"};
  for (std::size_t i = 0; i < std::size(candidates); ++i) {
    if (i > 0) log::debug("Asset `" + name + "` not found; fallback to " + candidates[i]);
    const std::string key = as_key(candidates[i]);
    auto bytes = bundle.get(key);
    if (!bytes) continue;

    // The test uses the key that was found, so a request for "docs" answered by "/docs/index.html"
    // still has its HTML repaired.
    if (key.ends_with(".html")) {
      const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      if (!is_utf8(text)) {
        const std::string fixed = utf8_lossy(text);
        bytes->assign(fixed.begin(), fixed.end());
      }
    }
    // The type comes from the requested name, not the key. For "docs" answered by
    // "docs/index.html", the suffix table gets "docs", has no entry for it and gives text/html
    // unless the bytes announce something else.
    std::string type(content_type(*bytes, name));
    return ResolvedAsset{std::move(*bytes), std::move(type), std::nullopt};
  }

  // Reached only when none of the four keys is in the bundle.
  std::string message = "asset not found: " + name;
  log::error(message);
  return std::unexpected(std::move(message));
}

platform::Response no_page_response() {
  return {404, {{"Content-Type", "text/plain"}}, to_bytes("no page for this request")};
}

platform::Response internal_error_response(std::string_view origin) {
  return {500,
          {{"Access-Control-Allow-Origin", std::string(origin)}, {"Content-Type", "text/plain"}},
          to_bytes("the request failed inside Morva")};
}

platform::Response respond(const AssetBundle& bundle, std::string_view origin,
                           std::string_view uri) {
  platform::Response response;
  // Added before the lookup, so the 500 for a missing asset carries the origin header as well.
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  auto asset = resolve_asset(bundle, request_path(uri));
  if (!asset) {
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body.assign(asset.error().begin(), asset.error().end());
    return response;
  }
  response.headers.emplace_back("Content-Type", std::move(asset->content_type));
  if (asset->csp) response.headers.emplace_back("Content-Security-Policy", std::move(*asset->csp));
  response.body = std::move(asset->body);
  return response;
}

}  // namespace morva::serving
