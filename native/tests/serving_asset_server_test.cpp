/*
 * Tests the serving layer that answers private-scheme requests from an asset bundle. start_url and
 * window_origin turn window settings and page addresses into URLs and origins. request_path cuts a
 * request URI down to a path, and resolve_asset walks a chain of fallback keys, logging each step.
 * respond wraps the file or the failure into a platform response with origin and content-type
 * headers. Bundles are built from plain text that make_bundle compresses with brotli first, so
 * every body check compares decompressed output with the original string.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "brotli_fixture.hpp"
#include "serving/asset_server.hpp"

namespace morva::serving {
namespace {

// The origin handed to respond in the success cases; every answer echoes it back as
// Access-Control-Allow-Origin.
constexpr std::string_view kOrigin = "morva://localhost";

using testing::brotli;

using Files = std::map<std::string, std::string>;

// Each text is brotli-compressed before AssetBundle::build, so bundle keys map to compressed data
// and serving must decompress it to match kSite; a failed build shows up as a test failure.
AssetBundle make_bundle(const Files& files) {
  AssetBundle::Contents contents;
  for (const auto& [key, data] : files) contents.files.emplace_back(key, brotli(data));
  auto bundle = AssetBundle::build(std::move(contents));
  EXPECT_TRUE(bundle.has_value());
  return *bundle;
}

// /bad.html holds a byte that is not valid UTF-8, and /raw.bin holds bytes with no known
// signature. There is no /main.html and no /main/index.html, so a request for /main runs through
// the whole fallback chain to /index.html.
const Files kSite = {
    {"/index.html", "<!doctype html><p>start</p>"},
    {"/about.html", "<!doctype html><p>about</p>"},
    {"/docs/index.html", "<!doctype html><p>docs</p>"},
    {"/main.js", "console.log('main');"},
    {"/styles.css", "p { color: red; }"},
    {"/assets/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"},
    {"/bad.html", "<p>\xFF</p>"},
    {"/raw.bin", "\xFF\xFE"},
};

std::string body_of(const platform::Response& r) {
  return std::string(r.body.begin(), r.body.end());
}

// Fails on a repeated header name, because the map would otherwise keep only the first value and
// hide the duplicate from the exact comparisons below.
std::map<std::string, std::string> headers_of(const platform::Response& r) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : r.headers) EXPECT_TRUE(out.emplace(name, value).second) << name;
  return out;
}

// Records what the serving layer reports while it is alive.
class LogCapture {
 public:
  // Any level other than debug is tagged as an error; the mutex keeps lines() from reading while
  // the sink appends.
  LogCapture() {
    log::set_sink([this](log::Level level, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.push_back((level == log::Level::kDebug ? "debug: " : "error: ") +
                       std::string(message));
    });
  }
  // Clearing the global sink means captures must not overlap: an inner capture going away would
  // also silence an outer one.
  ~LogCapture() { log::set_sink(nullptr); }
  // Returns a copy taken under the lock, so the caller can compare it after more lines arrive.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(ServingAddress, StartUrlOpensTheBareOriginForTheStartPage) {
  using Kind = WindowUrl::Kind;
  struct Case {
    Kind kind;
    std::string_view value;
    std::string_view expected;
  };
  // Only the exact value index.html opens the bare origin; /index.html keeps its path. Other app
  // values go under the origin with one slash, ../ dropped and spaces percent-encoded, and an
  // external URL is returned as given.
  const Case cases[] = {
      {Kind::kApp, "index.html", "morva://localhost"},
      {Kind::kApp, "about.html", "morva://localhost/about.html"},
      {Kind::kApp, "sub/page.html?x=1#top", "morva://localhost/sub/page.html?x=1#top"},
      {Kind::kApp, "/index.html", "morva://localhost/index.html"},
      {Kind::kApp, "../up.html", "morva://localhost/up.html"},
      {Kind::kApp, "my page.html", "morva://localhost/my%20page.html"},
      {Kind::kExternal, "https://example.com/chat.html", "https://example.com/chat.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(start_url(WindowUrl{c.kind, std::string(c.value)}), c.expected) << c.value;
  }
}

TEST(ServingAddress, WindowOriginIsSchemeHostAndPortOrNull) {
  // The scheme is lowercased, and path and query are dropped while an explicit port or bracketed
  // IPv6 host stays. Addresses with no host, and text that does not parse, give the string null.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"morva://localhost", "morva://localhost"},
      {"morva://localhost/about.html?x=1", "morva://localhost"},
      {"https://example.com:8443/chat.html", "https://example.com:8443"},
      {"HTTP://example.com/", "http://example.com"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"data:text/html,<p>hi</p>", "null"},
      {"file:///tmp/page.html", "null"},
      {"about:blank", "null"},
      {"not a url", "null"},
  };
  for (auto [url, origin] : cases) EXPECT_EQ(window_origin(url), origin) << url;
}

// request -> path -> the file served -> (status, content type), with the headers of every answer.
TEST(ServingRespond, RequestsResolveThroughTheFallbackChain) {
  const AssetBundle bundle = make_bundle(kSite);
  struct Case {
    std::string_view uri;
    std::string_view path;
    std::string_view served;  // key whose content is the body
    std::string_view type;
  };
  // Trace for /about: the key /about is absent, so /about.html is tried and served. For /docs the
  // next step, /docs/index.html, is found. Percent-escapes are decoded before lookup, and a
  // doubled leading slash reaches the same key as a single one.
  const Case cases[] = {
      {"morva://localhost", "", "/index.html", "text/html"},
      {"morva://localhost/", "/", "/index.html", "text/html"},
      {"morva://localhost/index.html?x=1#frag", "/index.html", "/index.html", "text/html"},
      {"morva://localhost/index.html#a?b", "/index.html", "/index.html", "text/html"},
      {"morva://localhost/index", "/index", "/index.html", "text/html"},
      {"morva://localhost/about", "/about", "/about.html", "text/html"},
      {"morva://localhost/docs", "/docs", "/docs/index.html", "text/html"},
      {"morva://localhost/docs/", "/docs/", "/docs/index.html", "text/html"},
      {"morva://localhost/main.js", "/main.js", "/main.js", "text/javascript"},
      {"morva://localhost/main.js?v=2", "/main.js", "/main.js", "text/javascript"},
      {"morva://localhost/styles.css", "/styles.css", "/styles.css", "text/css"},
      {"morva://localhost/assets/logo.svg", "/assets/logo.svg", "/assets/logo.svg",
       "image/svg+xml"},
      // main, main.html and main/index.html are all absent.
      {"morva://localhost/main", "/main", "/index.html", "text/html"},
      {"morva://localhost/assets/", "/assets/", "/index.html", "text/html"},
      {"morva://localhost/assets", "/assets", "/index.html", "text/html"},
      // Keys are case-sensitive, and the start page sniffs as HTML before the name counts.
      {"morva://localhost/MAIN.JS", "/MAIN.JS", "/index.html", "text/html"},
      {"morva://localhost/%6Dain.js", "/%6Dain.js", "/main.js", "text/javascript"},
      {"morva://localhost//main.js", "//main.js", "/main.js", "text/javascript"},
      // Another host, port or scheme: the path counts as empty.
      {"morva://example.com/main.js", "", "/index.html", "text/html"},
      {"morva://localhost.evil/main.js", "", "/index.html", "text/html"},
      {"morva://localhostmain.js", "", "/index.html", "text/html"},
      {"morva://localhost:8080/main.js", "", "/index.html", "text/html"},
      {"https://localhost/main.js", "", "/index.html", "text/html"},
      // The name decides the type when the bytes do not.
      {"morva://localhost/raw.bin", "/raw.bin", "/raw.bin", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    // Labels each failure with the URI of the case that produced it.
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(request_path(c.uri), c.path);
    const platform::Response r = respond(bundle, kOrigin, c.uri);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(body_of(r), kSite.at(std::string(c.served)));
    // Comparing the whole map pins exactly two headers on every success, so an extra header fails
    // too.
    EXPECT_EQ(headers_of(r), (std::map<std::string, std::string>{
                                 {"Access-Control-Allow-Origin", std::string(kOrigin)},
                                 {"Content-Type", std::string(c.type)}}));
  }
}

// Without /index.html the last fallback also fails, so respond answers 500 with the resolve error
// as a plain-text body.
TEST(ServingRespond, WithoutAStartPageUnknownNamesAnswer500) {
  const AssetBundle bundle = make_bundle({{"/main.js", "x"}});
  // The name in the message loses its leading and trailing slashes, an empty path reports
  // index.html, and percent-escapes that are not valid UTF-8 come back replaced.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"morva://localhost/nope", "asset not found: nope"},
      {"morva://localhost", "asset not found: index.html"},
      {"morva://localhost/a/b/", "asset not found: a/b"},
      {"morva://localhost/%FF%E2%82", "asset not found: \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (auto [uri, message] : cases) {
    SCOPED_TRACE(uri);
    // The given origin is echoed unchanged, even one unrelated to the request's host.
    const platform::Response r = respond(bundle, "https://other.example", uri);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(body_of(r), message);
    EXPECT_EQ(headers_of(r), (std::map<std::string, std::string>{
                                 {"Access-Control-Allow-Origin", "https://other.example"},
                                 {"Content-Type", "text/plain"}}));
  }
}

// A request whose handling fails inside Morva is answered 500 with the same origin header.
TEST(ServingRespond, AFailureInsideMorvaAnswers500WithTheOriginHeader) {
  // The literal null, which window_origin gives for data: and file: pages, is echoed like any
  // other origin.
  for (std::string_view origin : {kOrigin, std::string_view("null")}) {
    SCOPED_TRACE(origin);
    const platform::Response r = internal_error_response(origin);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(body_of(r), "the request failed inside Morva");
    EXPECT_EQ(headers_of(r), (std::map<std::string, std::string>{
                                 {"Access-Control-Allow-Origin", std::string(origin)},
                                 {"Content-Type", "text/plain"}}));
  }
}

TEST(ServingRespond, ReportsEachFallbackAndTheFailure) {
  const AssetBundle bundle = make_bundle({{"/main.js", "x"}});
  {
    // This capture ends with its block before the next one installs its sink, since each
    // destructor clears the global sink.
    LogCapture log;
    EXPECT_TRUE(resolve_asset(bundle, "/main.js").has_value());
    // A direct hit logs nothing.
    EXPECT_TRUE(log.lines().empty());
  }
  LogCapture log;
  auto missing = resolve_asset(bundle, "/main");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "asset not found: main");
  // A miss logs one debug line per fallback, in the order name.html, name/index.html, index.html,
  // then one error line carrying the same text that resolve_asset returns.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "debug: Asset `main` not found; fallback to main.html",
                             "debug: Asset `main` not found; fallback to main/index.html",
                             "debug: Asset `main` not found; fallback to index.html",
                             "error: asset not found: main",
                         }));
}

// HTML files are served as text with bad UTF-8 replaced; other files pass through untouched.
TEST(ServingRespond, HtmlIsServedAsValidUtf8) {
  const AssetBundle bundle = make_bundle(kSite);
  auto html = resolve_asset(bundle, "/bad.html");
  ASSERT_TRUE(html.has_value());
  // Only the invalid byte is replaced, by a three-byte sequence, so the body grows by two bytes
  // while the markup around it is unchanged.
  EXPECT_EQ(std::string(html->body.begin(), html->body.end()), "<p>\xEF\xBF\xBD</p>");
  EXPECT_EQ(html->content_type, "text/html");
  EXPECT_FALSE(html->csp.has_value());
  auto raw = resolve_asset(bundle, "/raw.bin");
  ASSERT_TRUE(raw.has_value());
  // Non-HTML bytes pass through untouched, invalid UTF-8 included.
  EXPECT_EQ(std::string(raw->body.begin(), raw->body.end()), "\xFF\xFE");
}

}  // namespace
}  // namespace morva::serving
