#include "serving/asset_server.hpp"

#include "shell/names.hpp"

namespace morva::serving {

std::string start_url(const WindowUrl& url) {
  if (url.kind == WindowUrl::Kind::kExternal) return url.value;
  if (url.value == "index.html") return std::string(names::kPrivateOrigin);
  return std::string(names::kPrivateOrigin) + "/" + url.value;
}

std::string window_origin(std::string_view) { return std::string(names::kPrivateOrigin); }

std::string request_path(std::string_view uri) {
  const std::string_view prefix = names::kPrivateOrigin;
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (uri.size() > prefix.size() && uri.starts_with(prefix)) return std::string(uri.substr(prefix.size()));
  return {};
}

std::expected<ResolvedAsset, std::string> resolve_asset(const AssetBundle& bundle,
                                                        std::string_view path) {
  std::string name = path.empty() || path == "/" ? "/index.html" : std::string(path);
  auto bytes = bundle.get(name);
  if (!bytes) bytes = bundle.get("/index.html");
  if (!bytes) return std::unexpected("asset not found: " + name);
  return ResolvedAsset{std::move(*bytes), "text/html", std::nullopt};
}

platform::Response respond(const AssetBundle& bundle, std::string_view origin,
                           std::string_view uri) {
  platform::Response r;
  r.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  auto asset = resolve_asset(bundle, request_path(uri));
  if (!asset) {
    r.status = 500;
    r.headers.emplace_back("Content-Type", "text/plain");
    r.body.assign(asset.error().begin(), asset.error().end());
    return r;
  }
  r.headers.emplace_back("Content-Type", asset->content_type);
  r.body = std::move(asset->body);
  return r;
}

}  // namespace morva::serving
