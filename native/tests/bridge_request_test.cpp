/*
 * Tests how the bridge reads calls that arrive in two ways. A scheme POST carries the content
 * type, invoke key, origin and the callback and error ids in headers; a page message carries the
 * same fields in a JSON object. Host wires one fake page into a Bridge whose router only records
 * each PageCall. Host::send passes that page, or a null one, to handle_scheme_request and checks
 * that the responder is answered exactly once. The failure cases pin both the exact text and the
 * order in which problems are reported. read_scheme_call, command_from_uri and read_message_call
 * are also tested directly.
 */
#include <gtest/gtest.h>

#include <functional>

#include "bridge/bridge.hpp"
#include "bridge/ipc_request.hpp"
#include "fake_platform.hpp"

namespace morva::bridge {
namespace {

using testing::FakePage;
using testing::FakePlatform;
using testing::FakeResponder;

// The same text is given to the Bridge in Host and sent as the invoke key of every request built
// here.
constexpr std::string_view kKey = "0123456789abcdefghij";

using testing::bytes;
using testing::text;

// A complete, readable request for the greet command. Each test changes one part of it, so any
// failure comes from that part.
platform::SchemeRequest greet_request() {
  return {"POST",
          "ipc://localhost/greet",
          {{"Content-Type", "application/json"},
           {"Morva-Invoke-Key", std::string(kKey)},
           {"Origin", "morva://localhost"},
           {"Morva-Callback", "12"},
           {"Morva-Error", "34"}},
          bytes(R"({"name":"Ada"})")};
}

// Names match exactly and case-sensitively here, and only the first match is changed. A name in a
// different letter case is appended as a second header instead.
void set_header(platform::SchemeRequest& r, const std::string& name, const std::string& value) {
  for (auto& [k, v] : r.headers) {
    if (k == name) {
      v = value;
      return;
    }
  }
  r.headers.emplace_back(name, value);
}

void drop_header(platform::SchemeRequest& r, const std::string& name) {
  // Removes every header whose name matches exactly, wherever it sits.
  std::erase_if(r.headers, [&](const Header& h) { return h.first == name; });
}

// A Bridge over one page labelled "main", recording what reaches the router.
struct Host {
  FakePlatform loop;
  // Its URL differs from the Origin in greet_request, which lets the tests tell which of the two
  // became the call's url.
  std::shared_ptr<FakePage> page =
      std::make_shared<FakePage>("main", platform::PageHooks{}, "https://chat.example/chat.html");
  std::vector<PageCall> routed;
  // The router lambda captures this, so a Host must stay where it was built; the tests only ever
  // create one in place.
  Bridge bridge{{std::string(kKey), "sealsealsealsealseal"}, loop, [this](PageCall c) {
                  routed.push_back(std::move(c));
                }};

  platform::Response send(platform::SchemeRequest request, const std::string& label = "main") {
    auto responder = std::make_shared<FakeResponder>();
    // Any label other than main is passed as a null page, the case of a page that has closed.
    bridge.handle_scheme_request(label == "main" ? page : nullptr, std::move(request), responder);
    EXPECT_EQ(responder->count, 1);
    // A missing answer becomes a default Response, which the test's own comparisons then report.
    return responder->get().value_or(platform::Response{});
  }
};

const Headers kCors = {{"Access-Control-Allow-Origin", "*"},
                       {"Access-Control-Expose-Headers", "Morva-Response"}};

// change edits a fresh greet_request, and text is the exact body expected back.
struct FailureCase {
  const char* what;
  std::function<void(platform::SchemeRequest&)> change;
  std::string text;
};

TEST(BridgeSchemeRequest, EachUnreadableRequestIsAnswered500WithItsFailureText) {
  using R = platform::SchemeRequest;
  const FailureCase cases[] = {
      {"content type not a media type", [](R& r) { set_header(r, "Content-Type", "json"); },
       "unknown content type"},
      {"empty content type", [](R& r) { set_header(r, "Content-Type", ""); },
       "unknown content type"},
      {"content type with a broken parameter",
       [](R& r) { set_header(r, "Content-Type", "application/json; charset"); },
       "unknown content type"},
      {"unsupported content type", [](R& r) { set_header(r, "Content-Type", "text/plain"); },
       "content type text/plain is not implemented"},
      {"supported type with a parameter",
       [](R& r) { set_header(r, "Content-Type", "application/json; charset=utf-8"); },
       "content type application/json; charset=utf-8 is not implemented"},
      {"key missing", [](R& r) { drop_header(r, "Morva-Invoke-Key"); },
       "missing Morva-Invoke-Key header"},
      {"key not visible ASCII", [](R& r) { set_header(r, "Morva-Invoke-Key", "k\x7f"); },
       "Morva invoke key header value must be a string"},
      {"key not ASCII", [](R& r) { set_header(r, "Morva-Invoke-Key", "cl\xc3\xa9"); },
       "Morva invoke key header value must be a string"},
      {"origin missing", [](R& r) { drop_header(r, "Origin"); }, "missing Origin header"},
      {"origin not ASCII", [](R& r) { set_header(r, "Origin", "https://\xc3\xa9.example"); },
       "Origin header value must be a string"},
      {"opaque origin", [](R& r) { set_header(r, "Origin", "null"); },
       "Origin header is not a valid URL"},
      {"origin with a space", [](R& r) { set_header(r, "Origin", "https://a b"); },
       "Origin header is not a valid URL"},
      {"callback missing", [](R& r) { drop_header(r, "Morva-Callback"); },
       "missing Morva-Callback header"},
      {"callback not ASCII", [](R& r) { set_header(r, "Morva-Callback", "1\n"); },
       "Morva callback header value must be a string"},
      {"callback with letters", [](R& r) { set_header(r, "Morva-Callback", "12a"); },
       "Morva callback header value must be a numeric string"},
      {"callback negative", [](R& r) { set_header(r, "Morva-Callback", "-1"); },
       "Morva callback header value must be a numeric string"},
      {"callback past 32 bits", [](R& r) { set_header(r, "Morva-Callback", "4294967296"); },
       "Morva callback header value must be a numeric string"},
      {"callback only a sign", [](R& r) { set_header(r, "Morva-Callback", "+"); },
       "Morva callback header value must be a numeric string"},
      {"callback with blanks", [](R& r) { set_header(r, "Morva-Callback", " 12"); },
       "Morva callback header value must be a numeric string"},
      {"error missing", [](R& r) { drop_header(r, "Morva-Error"); }, "missing Morva-Error header"},
      {"error not ASCII", [](R& r) { set_header(r, "Morva-Error", "\xff"); },
       "Morva error header value must be a string"},
      {"error empty", [](R& r) { set_header(r, "Morva-Error", ""); },
       "Morva error header value must be a numeric string"},
      {"error doubly signed", [](R& r) { set_header(r, "Morva-Error", "++3"); },
       "Morva error header value must be a numeric string"},
      // The first failure in reading order wins.
      {"bad type before missing key",
       [](R& r) {
         // A malformed content type is reported before the missing key, so the content type is
         // read first.
         set_header(r, "Content-Type", "nonsense");
         drop_header(r, "Morva-Invoke-Key");
       },
       "unknown content type"},
      {"missing key before missing origin",
       [](R& r) {
         // The key is read before the origin.
         drop_header(r, "Morva-Invoke-Key");
         drop_header(r, "Origin");
       },
       "missing Morva-Invoke-Key header"},
      {"unsupported type only after the ids",
       [](R& r) {
         // A well-formed but unsupported type is only rejected after both ids are read, so the bad
         // error id wins here, unlike the malformed type above.
         set_header(r, "Content-Type", "text/plain");
         set_header(r, "Morva-Error", "x");
       },
       "Morva error header value must be a numeric string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Host for each case makes sure routed starts empty.
    Host host;
    auto request = greet_request();
    c.change(request);
    const auto response = host.send(std::move(request));
    EXPECT_EQ(response.status, 500);
    // text/plain comes first, then the CORS pair; order matters in the comparison.
    Headers expected = {{"Content-Type", "text/plain"}};
    expected.insert(expected.end(), kCors.begin(), kCors.end());
    EXPECT_EQ(response.headers, expected);
    EXPECT_EQ(text(response.body), c.text);
    // A request that fails to read never reaches the router.
    EXPECT_TRUE(host.routed.empty());
  }
}

TEST(BridgeSchemeRequest, ABodyThatIsNotJsonFailsWithTheJsonReadersText) {
  // A lone brace, a missing value, a blank and a cut-short literal all fail inside the JSON
  // reader. That reader's own message, with its parse_error prefix, is sent back as the body.
  for (std::string_view body : {"{", "{\"name\":}", " ", "nul"}) {
    SCOPED_TRACE(body);
    Host host;
    auto request = greet_request();
    request.body = bytes(body);
    const auto response = host.send(std::move(request));
    EXPECT_EQ(response.status, 500);
    EXPECT_TRUE(text(response.body).starts_with("[json.exception.parse_error"))
        << text(response.body);
  }
}

TEST(BridgeSchemeRequest, OptionsAndOtherMethodsGetTheirFixedAnswers) {
  Host host;
  auto options = greet_request();
  options.method = "OPTIONS";
  // OPTIONS gets 200 with an empty body, and a wildcard Allow-Headers comes ahead of the CORS
  // pair.
  Headers expected = {{"Access-Control-Allow-Headers", "*"}};
  expected.insert(expected.end(), kCors.begin(), kCors.end());
  EXPECT_EQ(host.send(options), (platform::Response{200, expected, {}}));

  // Method names match case-sensitively: lowercase post and the empty method are refused with 405,
  // the same as GET and PUT.
  for (const char* method : {"GET", "PUT", "post", ""}) {
    SCOPED_TRACE(method);
    auto request = greet_request();
    request.method = method;
    expected = {{"Content-Type", "text/plain"}};
    expected.insert(expected.end(), kCors.begin(), kCors.end());
    EXPECT_EQ(host.send(request),
              (platform::Response{405, expected, bytes("only POST and OPTIONS are allowed")}));
  }
  // Neither needs the page.
  options.method = "OPTIONS";
  // With a null page, OPTIONS is still answered; only POST needs the page.
  EXPECT_EQ(host.send(options, "gone").status, 200);
  EXPECT_TRUE(host.routed.empty());
}

TEST(BridgeSchemeRequest, APostFromAPageThatIsGoneGets500) {
  Host host;
  const auto response = host.send(greet_request(), "gone");
  EXPECT_EQ(response.status, 500);
  // The body states that the page reference could not be acquired, and the CORS pair still ends
  // the headers.
  EXPECT_EQ(text(response.body), "failed to acquire webview reference");
  EXPECT_EQ(response.headers.back(), kCors.back());
  EXPECT_TRUE(host.routed.empty());
}

TEST(BridgeSchemeRequest, AGoodRequestBecomesAPageCallWithOriginAsPageUrl) {
  Host host;
  auto request = greet_request();
  // The path is percent-decoded into the command name.
  request.uri = "ipc://localhost/plugin%3Aopener%7Copen_url";
  request.headers.emplace_back("X-Extra", "yes");
  const Headers sent = request.headers;
  // Called directly with a responder nobody reads, because a good request is answered later by
  // whatever handles the routed call.
  host.bridge.handle_scheme_request(host.page, std::move(request),
                                    std::make_shared<FakeResponder>());
  ASSERT_EQ(host.routed.size(), 1u);
  const PageCall& call = host.routed[0];
  EXPECT_EQ(call.command, "plugin:opener|open_url");
  EXPECT_EQ(std::get<nlohmann::json>(call.arguments), nlohmann::json({{"name", "Ada"}}));
  EXPECT_EQ(call.window_label, "main");
  EXPECT_EQ(call.webview_label, "main");
  // For scheme requests the url comes from the Origin header, not from the page's own address.
  EXPECT_EQ(call.url, "morva://localhost");
  // All request headers, unknown ones included, are passed on in their original order.
  EXPECT_EQ(call.headers, sent);
  // The reply is left open for the router to settle.
  EXPECT_FALSE(call.reply->answered());
}

struct ArgumentsCase {
  const char* what;
  std::function<void(platform::SchemeRequest&)> change;
  Arguments expected;
};

TEST(BridgeSchemeRequest, ArgumentsFollowTheContentType) {
  using R = platform::SchemeRequest;
  // Only the content type decides how the body is read. A JSON type is parsed; octet-stream, no
  // type or a non-ASCII type passes the raw bytes through, whereas a malformed ASCII type was a
  // 500 above. An empty JSON body becomes an empty object, but an empty raw body stays empty
  // bytes.
  const ArgumentsCase cases[] = {
      {"JSON with an empty body is an empty object", [](R& r) { r.body.clear(); },
       nlohmann::json::object()},
      {"a top-level JSON array is kept", [](R& r) { r.body = bytes("[1,2]"); },
       nlohmann::json::array({1, 2})},
      {"media types ignore letter case and blanks",
       [](R& r) { set_header(r, "Content-Type", " Application/JSON "); },
       nlohmann::json{{"name", "Ada"}}},
      {"octet-stream is raw bytes",
       [](R& r) { set_header(r, "Content-Type", "application/octet-stream"); },
       bytes(R"({"name":"Ada"})")},
      {"no content type is raw bytes", [](R& r) { drop_header(r, "Content-Type"); },
       bytes(R"({"name":"Ada"})")},
      {"a content type that is not ASCII counts as raw bytes",
       [](R& r) { set_header(r, "Content-Type", "application/j\xc3\xa9son"); },
       bytes(R"({"name":"Ada"})")},
      {"an empty octet-stream body stays empty bytes",
       [](R& r) {
         drop_header(r, "Content-Type");
         r.body.clear();
       },
       Bytes{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto request = greet_request();
    c.change(request);
    auto call = read_scheme_call(std::move(request));
    // The error is streamed only when the check fails, so it is never read from a call that holds
    // a value.
    EXPECT_TRUE(call.has_value()) << call.error();
    // Skips the comparison when reading failed, because dereferencing would then be invalid.
    if (!call) continue;
    EXPECT_EQ(call->arguments, c.expected);
  }
}

TEST(BridgeSchemeRequest, IdsAreDecimalU32WithAnOptionalPlus) {
  // A plus sign and leading zeros are accepted, and 4294967295 is the largest value. The failure
  // cases show that 4294967296, a minus sign, blanks and a lone plus are refused.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"0", 0}, {"+7", 7}, {"007", 7}, {"+0", 0}, {"4294967295", 4294967295u}};
  for (const auto& [id, value] : cases) {
    SCOPED_TRACE(id);
    auto request = greet_request();
    set_header(request, "Morva-Callback", id);
    // set_header matches names exactly, so this adds a second, lowercase header. Dropping
    // Morva-Error then leaves only the lowercase one, which must still be found.
    set_header(request, "morva-error", id);  // header names are not case-sensitive
    drop_header(request, "Morva-Error");
    auto call = read_scheme_call(std::move(request));
    EXPECT_TRUE(call.has_value()) << call.error();
    if (!call) continue;
    EXPECT_EQ(call->callback, value);
    EXPECT_EQ(call->error, value);
  }
}

TEST(BridgeSchemeRequest, TheCommandIsThePercentDecodedPath) {
  // The leading slash is removed and the query and fragment are dropped. Escapes that are not
  // followed by two hex digits are kept as written, and decoded bytes that do not form valid UTF-8
  // are replaced rather than passed through.
  const std::pair<const char*, std::string> cases[] = {
      {"ipc://localhost/greet", "greet"},
      {"ipc://localhost/plugin%3Aopener%7Copen_url", "plugin:opener|open_url"},
      {"ipc://localhost/Greet%20", "Greet "},
      {"ipc://localhost/a/b", "a/b"},
      {"ipc://localhost/greet?x=1#y", "greet"},
      {"ipc://localhost/%zzx%4", "%zzx%4"},
      {"ipc://localhost/caf%C3%A9", "caf\xc3\xa9"},
      {"ipc://localhost/a%FFb",
       "a\xef\xbf\xbd"
       "b"},
      {"ipc://localhost/%E2%82", "\xef\xbf\xbd"},  // a truncated sequence is one replacement
      {"ipc://localhost/%ED%A0%80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // no surrogates
      {"ipc://localhost", ""},
      {"ipc://localhost/", ""},
  };
  for (const auto& [uri, command] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(command_from_uri(uri), command);
  }
}

TEST(BridgeMessage, AGoodMessageBecomesAPageCallWithThePagesOwnUrl) {
  Host host;
  // A message holds the same fields as JSON. Its headers come from options.headers, and other
  // option fields such as customProtocolIpcBlocked are accepted.
  host.bridge.handle_message(
      host.page,
      testing::message(
          R"({"cmd":"greet","callback":1,"error":4294967295,"options":{"headers":{"X-A":"b"},)"
          R"("customProtocolIpcBlocked":true},"payload":{"name":"Ada"},"__MORVA_INVOKE_KEY__":")" +
          std::string(kKey) + R"("})"));
  ASSERT_EQ(host.routed.size(), 1u);
  const PageCall& call = host.routed[0];
  EXPECT_EQ(call.command, "greet");
  EXPECT_EQ(std::get<nlohmann::json>(call.arguments), nlohmann::json({{"name", "Ada"}}));
  // Unlike the scheme path, the url here is the page's own address.
  EXPECT_EQ(call.url, "https://chat.example/chat.html");
  EXPECT_EQ(call.headers, (Headers{{"X-A", "b"}}));
  // Nothing is evaluated on the page for a good call; the reply comes later through the router.
  EXPECT_TRUE(host.page->evaluated.empty());
}

TEST(BridgeMessage, AnAbsentPayloadIsAnEmptyObjectLikeAnEmptySchemeBody) {
  // Any string is accepted as the key when the message text is read on its own.
  auto call = read_message_call(R"({"cmd":"c","callback":1,"error":2,"__MORVA_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(call.has_value()) << call.error();
  // An absent payload gives the same empty object that an empty JSON body gives on the scheme
  // path.
  EXPECT_EQ(call->arguments, Arguments(nlohmann::json::object()));
  EXPECT_TRUE(call->headers.empty());
}

TEST(BridgeMessage, AMessageThatIsNotACallIsReportedOnlyOnThePageConsole) {
  // An empty expected text stands for a JSON reader failure, which is checked only by its prefix.
  // The type checks are strict: negative, too large and fractional ids are all refused as not
  // unsigned 32-bit numbers.
  const std::pair<const char*, std::string> cases[] = {
      {"{", ""},
      {"[]", "a call message must be a JSON object"},
      {R"({"callback":1,"error":2,"__MORVA_INVOKE_KEY__":"k"})", "missing field `cmd`"},
      {R"({"cmd":7,"callback":1,"error":2,"__MORVA_INVOKE_KEY__":"k"})",
       "invalid type for field `cmd`: expected a string"},
      {R"({"cmd":"c","callback":-1,"error":2,"__MORVA_INVOKE_KEY__":"k"})",
       "invalid type for field `callback`: expected an unsigned 32-bit number"},
      {R"({"cmd":"c","callback":1,"error":4294967296,"__MORVA_INVOKE_KEY__":"k"})",
       "invalid type for field `error`: expected an unsigned 32-bit number"},
      {R"({"cmd":"c","callback":1,"error":2.5,"__MORVA_INVOKE_KEY__":"k"})",
       "invalid type for field `error`: expected an unsigned 32-bit number"},
      {R"({"cmd":"c","callback":1,"error":2,"options":{"headers":{"a":1}},"__MORVA_INVOKE_KEY__":"k"})",
       "invalid type for header `a`: expected a string"},
      {R"({"cmd":"c","callback":1,"error":2,"options":[],"__MORVA_INVOKE_KEY__":"k"})",
       "invalid type for field `options`: expected an object"},
      {R"({"cmd":"c","callback":1,"error":2})", "missing field `__MORVA_INVOKE_KEY__`"},
  };
  for (const auto& [message, failure] : cases) {
    SCOPED_TRACE(message);
    Host host;
    host.bridge.handle_message(host.page, testing::message(message));
    EXPECT_TRUE(host.routed.empty());
    // Each bad message leads to exactly one script on the page, and nothing is routed.
    EXPECT_EQ(host.page->evaluated.size(), 1u);
    if (host.page->evaluated.size() != 1u) continue;
    const std::string& script = host.page->evaluated[0];
    const bool logs = script.starts_with("console.error(") && script.ends_with(")");
    EXPECT_TRUE(logs) << script;
    if (!logs) continue;
    // 14 is the length of console.error( and 15 adds its closing parenthesis, so what remains is
    // the JSON string that was logged.
    const auto logged = nlohmann::json::parse(script.substr(14, script.size() - 15));
    if (failure.empty()) {
      EXPECT_TRUE(logged.get<std::string>().starts_with("[json.exception.parse_error"));
    } else {
      EXPECT_EQ(logged, failure);
    }
  }
}

TEST(BridgeMessage, AMessageFromAPageThatIsGoneIsDropped) {
  Host host;
  // A null page drops the message without routing or logging it, even though the message is a
  // valid call.
  host.bridge.handle_message(
      nullptr, testing::message(R"({"cmd":"c","callback":1,"error":2,"__MORVA_INVOKE_KEY__":")" +
                                std::string(kKey) + R"("})"));
  EXPECT_TRUE(host.routed.empty());
  EXPECT_TRUE(host.page->evaluated.empty());
}

}  // namespace
}  // namespace morva::bridge
