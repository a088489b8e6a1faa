#include "serving/asset_server.hpp"

#include <uriparser/Uri.h>

#include "serving/content_type.hpp"
#include "shell/log.hpp"
#include "shell/names.hpp"
#include "shell/text.hpp"

namespace morva::serving {
namespace {


std::string text_of(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return std::string(range.first, range.afterLast);
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A parsed URI. Its ranges point into the text, so the two live together and stay put.
class ParsedUri {
 public:
  explicit ParsedUri(std::string text) : text_(std::move(text)) {
    const char* error = nullptr;
    ok_ = uriParseSingleUriA(&uri_, text_.c_str(), &error) == URI_SUCCESS;
  }
  ~ParsedUri() {
    if (ok_) uriFreeUriMembersA(&uri_);
  }
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;

  explicit operator bool() const { return ok_; }
  const UriUriA* operator->() const { return &uri_; }
  const UriUriA* get() const { return &uri_; }

 private:
  std::string text_;
  UriUriA uri_{};
  bool ok_ = false;
};

std::string uri_text(const UriUriA& uri) {
  int chars = 0;
  if (uriToStringCharsRequiredA(&uri, &chars) != URI_SUCCESS) return {};
  std::string out(static_cast<std::size_t>(chars) + 1, '\0');
  if (uriToStringA(out.data(), &uri, chars + 1, nullptr) != URI_SUCCESS) return {};
  out.resize(static_cast<std::size_t>(chars));
  return out;
}

// Setting values are names a person wrote ("my page.html"); bytes a URI cannot hold are escaped
// before the value is read as a reference, as a URL parser would.
std::string escape_for_uri(std::string_view text) {
  static constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#@!$&'()*+,;=%";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (kAllowed.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string as_key(const std::string& candidate) {
  return candidate.starts_with('/') ? candidate : "/" + candidate;
}

}  // namespace

std::string start_url(const WindowUrl& url) {
  if (url.kind == WindowUrl::Kind::kExternal) return url.value;
  const std::string root(names::kPrivateOrigin);
  if (url.value == "index.html") return root;

  const std::string reference = escape_for_uri(url.value);
  const ParsedUri base(root);
  const ParsedUri relative(reference);
  if (base && relative) {
    UriUriA joined{};
    if (uriAddBaseUriA(&joined, relative.get(), base.get()) == URI_SUCCESS) {
      std::string text = uri_text(joined);
      uriFreeUriMembersA(&joined);
      if (!text.empty()) return text;
    } else {
      uriFreeUriMembersA(&joined);
    }
  }
  return root + "/" + reference;
}

std::string window_origin(std::string_view start_url) {
  const ParsedUri uri{std::string(start_url)};
  if (!uri) return "null";
  const std::string scheme = ascii_lower(text_of(uri->scheme));
  const std::string host = text_of(uri->hostText);
  if (scheme.empty() || scheme == "data" || host.empty()) return "null";
  const bool bracketed = uri->hostData.ip6 != nullptr || uri->hostData.ipFuture.first != nullptr;
  std::string origin = scheme + "://" + (bracketed ? "[" + host + "]" : host);
  if (const std::string port = text_of(uri->portText); !port.empty()) origin += ":" + port;
  return origin;
}

std::string request_path(std::string_view uri) {
  const std::string_view prefix = names::kPrivateOrigin;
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
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string name = utf8_lossy(percent_decode(path));
  if (name.empty()) {
    name = "index.html";
  } else if (name.starts_with('/')) {
    name.erase(0, 1);
  }

  const std::string candidates[] = {name, name + ".html", name + "/index.html", "index.html"};
  for (std::size_t i = 0; i < std::size(candidates); ++i) {
    if (i > 0) log::debug("Asset `" + name + "` not found; fallback to " + candidates[i]);
    const std::string key = as_key(candidates[i]);
    auto bytes = bundle.get(key);
    if (!bytes) continue;

    if (key.ends_with(".html")) {
      const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      if (!is_utf8(text)) {
        const std::string fixed = utf8_lossy(text);
        bytes->assign(fixed.begin(), fixed.end());
      }
    }
    std::string type(content_type(*bytes, name));
    return ResolvedAsset{std::move(*bytes), std::move(type), std::nullopt};
  }

  std::string message = "asset not found: " + name;
  log::error(message);
  return std::unexpected(std::move(message));
}

platform::Response respond(const AssetBundle& bundle, std::string_view origin,
                           std::string_view uri) {
  platform::Response response;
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
