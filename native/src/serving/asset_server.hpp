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
  std::optional<std::string> csp;
};

// The address a window opens for its start-page setting.
std::string start_url(const WindowUrl& url);
// The origin fixed for a web view from its start address.
std::string window_origin(std::string_view start_url);
// The bundle path a private-scheme request URI names (empty for the root).
std::string request_path(std::string_view uri);
// Looks the path up with the fallback chain.
std::expected<ResolvedAsset, std::string> resolve_asset(const AssetBundle& bundle,
                                                        std::string_view path);
// The whole answer to one request of the private scheme.
platform::Response respond(const AssetBundle& bundle, std::string_view origin,
                           std::string_view uri);

}  // namespace morva::serving
