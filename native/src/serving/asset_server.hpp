#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "manifest/asset_bundle.hpp"
#include "manifest/settings.hpp"
#include "platform/platform.hpp"

namespace morva::serving {

struct ResolvedAsset {
  Bytes body;
  std::string content_type;
  std::optional<std::string> csp;  // never set: Morva configures no content security policy
};

// The address a window opens for its start-page setting: the bare private origin for
// "index.html", anything else resolved against it as a relative reference.
std::string start_url(const WindowUrl& url);
// The origin fixed for a web view from its start address: scheme://host[:port], or "null" for
// data: addresses and addresses without a host.
std::string window_origin(std::string_view start_url);
// The bundle path a private-scheme request URI names, query and fragment cut off; empty for the
// root and for any other scheme or host.
std::string request_path(std::string_view uri);
// Looks the path up with the fallback chain: N, N.html, N/index.html, index.html.
std::expected<ResolvedAsset, std::string> resolve_asset(const AssetBundle& bundle,
                                                        std::string_view path);
// The answer to a request from a web view that has no page any more.
platform::Response no_page_response();
// The answer to a request from a web view of `origin` whose handling failed inside the host:
// a 500 with the same origin header as every other answer.
platform::Response internal_error_response(std::string_view origin);
// The whole answer to one request of the private scheme. Method, headers and body of the request
// play no part, so only its URI is taken.
platform::Response respond(const AssetBundle& bundle, std::string_view origin,
                           std::string_view uri);

}  // namespace morva::serving
