/*
 * Checks how bridge replies become what the page receives. scheme_response builds the HTTP answer
 * for a scheme call: status 200 every time, with the reply's kind in Content-Type, its outcome in
 * Morva-Response, then the shared CORS headers. callback_data and callback_script build the script
 * for the message path. Long JSON objects and arrays are wrapped in JSON.parse around a
 * single-quoted literal, other JSON is inlined as is, and the whole call is guarded by the page's
 * document id. The helpers here unwrap that literal again, so each case can be compared with the
 * exact JSON that was sent.
 */
#include <gtest/gtest.h>

#include "bridge/reply_encoding.hpp"
#include "fake_platform.hpp"

namespace morva::bridge {
namespace {

using testing::bytes;

// Every expected header list ends with these two, in this order, because Headers are compared as
// an ordered list.
const Headers kCors = {{"Access-Control-Allow-Origin", "*"},
                       {"Access-Control-Expose-Headers", "Morva-Response"}};

// Takes the list by value, so the caller's list is left as it was and the copy gets the CORS pair
// appended.
Headers with_cors(Headers headers) {
  headers.insert(headers.end(), kCors.begin(), kCors.end());
  return headers;
}

TEST(BridgeReply, SchemeResponsesCarryTheBodyAsIsWithTypeAndOutcome) {
  const std::pair<Reply, platform::Response> cases[] = {
      {Reply{Reply::Kind::kJson, R"({"a":"\u00e9'\\"})", {}},
       {200, with_cors({{"Content-Type", "application/json"}, {"Morva-Response", "ok"}}),
        bytes(R"({"a":"\u00e9'\\"})")}},
      {Reply{Reply::Kind::kBytes, {}, {0, 255, 10}},
       {200,
        with_cors({{"Content-Type", "application/octet-stream"}, {"Morva-Response", "ok"}}),
        {0, 255, 10}}},
      {Reply{Reply::Kind::kError, R"("Command x not found")", {}},
       {200, with_cors({{"Content-Type", "application/json"}, {"Morva-Response", "error"}}),
        bytes(R"("Command x not found")")}},
  };
  for (const auto& [reply, response] : cases) {
    EXPECT_EQ(scheme_response(reply), response);
  }
}

// Undoes the escaping of a single-quoted script string literal.
std::string unescape_literal(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    const char next = s[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// The text JSON.parse would be given, or nullopt for the plain script literal.
std::optional<std::string> json_parse_argument(const std::string& data) {
  constexpr std::string_view kOpen = "JSON.parse('";
  // Text without the wrapper is the plain inline form, which callers compare directly with the
  // JSON.
  if (!data.starts_with(kOpen)) return std::nullopt;
  EXPECT_TRUE(data.ends_with("')"));
  // The literal's body lies between the 12-character opening and the two closing characters, quote
  // then parenthesis.
  const std::string_view body(data.data() + kOpen.size(), data.size() - kOpen.size() - 2);
  // Every quote inside must be escaped, or the literal would end early.
  for (std::size_t i = 0; i < body.size(); ++i) {
    // An escaped pair is skipped whole, so an escaped quote or backslash is never taken for a bare
    // one.
    if (body[i] == '\\') {
      ++i;
    } else {
      EXPECT_NE(body[i], '\'') << "unescaped quote at " << i;
      EXPECT_NE(body[i], '\n') << "raw line break at " << i;
    }
  }
  return unescape_literal(body);
}

// GCC 12 warns wrongly about "literal" + std::string; these build the same texts without it.
std::string wrapped(char open, std::string_view inner, char close) {
  std::string out(1, open);
  out.append(inner);
  out += close;
  return out;
}

std::string padded_object(std::size_t size, std::string_view inner) {
  // {"k":"<inner><padding>"} of exactly `size` characters.
  std::string json = "{\"k\":\"" + std::string(inner);
  // The 2 leaves room for the closing quote and brace. For example, the 17-character tricky text
  // after the 6-character prefix gives 23 characters, so size 100 adds 75 padding characters. size
  // must be at least the prefix and inner text plus 2.
  json += std::string(size - json.size() - 2, 'x');
  return json + "\"}";
}

TEST(BridgeReply, OnlyLongObjectsAndArraysGoThroughJsonParse) {
  // Holds an apostrophe, an escaped backslash and an escaped double quote, so the literal can only
  // round-trip if each of these is escaped again.
  const std::string tricky = R"(it's a \\ path\"q)";
  struct Case {
    const char* what;
    std::string json;
    bool through_parse;
  };
  // The threshold is 10240 characters: an object of exactly that length stays inline, and one
  // character more is wrapped. Strings and number-like text stay inline at any length. The
  // pretty-printed case shows that raw line feeds and carriage returns are escaped inside the
  // literal.
  const Case cases[] = {
      {"short object", padded_object(100, tricky), false},
      {"object of exactly the threshold", padded_object(10240, tricky), false},
      {"object one past the threshold", padded_object(10241, tricky), true},
      {"long array", wrapped('[', padded_object(20000, tricky), ']'), true},
      {"long string", wrapped('"', std::string(20000, '\''), '"'), false},
      {"long number-like text", std::string(20000, '1'), false},
      {"pretty-printed long object", "{\n  \"k\": \"" + std::string(20000, 'x') + "\"\r\n}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = callback_data(c.json);
    const auto parsed = json_parse_argument(data);
    EXPECT_EQ(parsed.has_value(), c.through_parse);
    // Either way the page ends up with exactly the JSON text it was sent.
    EXPECT_EQ(parsed.value_or(data), c.json);
  }
}

TEST(BridgeReply, AnEscapedTextPastTheLiteralLimitStaysAScriptLiteral) {
  const std::string json = padded_object(20000, "''''");
  // The 20000-character object holds four apostrophes, and each gains one backslash, so its
  // literal is 20004 characters. A limit of 20004 admits it, and 20003 falls back to the plain
  // JSON text.
  EXPECT_TRUE(callback_data(json, 20004).starts_with("JSON.parse('"));
  EXPECT_EQ(callback_data(json, 20003), json);
}

TEST(BridgeReply, RunCallbackScriptsPickTheIdAndEncodeTheData) {
  const std::pair<Reply, std::string> cases[] = {
      {Reply{Reply::Kind::kJson, R"("Hello")", {}},
       R"(window.__MORVA_INTERNALS__.runCallback(7, "Hello"))"},
      {Reply{Reply::Kind::kJson, "null", {}}, "window.__MORVA_INTERNALS__.runCallback(7, null)"},
      {Reply{Reply::Kind::kError, R"("Command greet not allowed by ACL")", {}},
       R"(window.__MORVA_INTERNALS__.runCallback(4294967295, "Command greet not allowed by ACL"))"},
      {Reply{Reply::Kind::kBytes, {}, {0, 1, 255}},
       "window.__MORVA_INTERNALS__.runCallback(7, [0,1,255])"},
      {Reply{Reply::Kind::kBytes, {}, {}}, "window.__MORVA_INTERNALS__.runCallback(7, [])"},
      // A script that is not UTF-8 would never run; the call is failed instead of left hanging.
      {Reply{Reply::Kind::kJson, "\"\xff\"", {}},
       R"(window.__MORVA_INTERNALS__.runCallback(4294967295, "the reply could not be encoded: it is not valid UTF-8"))"},
      {Reply{Reply::Kind::kJson, "\"a long ASCII run, then \xed\xa0\x80\"", {}},
       R"(window.__MORVA_INTERNALS__.runCallback(4294967295, "the reply could not be encoded: it is not valid UTF-8"))"},
      {Reply{Reply::Kind::kJson, "\"a long ASCII run, then caf\xc3\xa9\"", {}},
       "window.__MORVA_INTERNALS__.runCallback(7, \"a long ASCII run, then caf\xc3\xa9\")"},
  };
  // The guard compares against the id passed as testing::kDocument, so a callback only runs in the
  // document that made the call.
  constexpr std::string_view kGuard =
      R"(if(window.__MORVA_INTERNALS__.documentId==="0123456789abcdef0123456789abcdef"){)";
  for (const auto& [reply, script] : cases) {
    SCOPED_TRACE(script);
    // Callback id 7 is used on success, and error id 4294967295, the largest 32-bit value, on
    // every failure, including replies whose text is not valid UTF-8.
    EXPECT_EQ(callback_script(reply, 7, 4294967295u, testing::kDocument),
              std::string(kGuard) + script + "}");
    // A call that named no document, or a malformed one, can be settled in none.
    EXPECT_EQ(callback_script(reply, 7, 4294967295u, ""), "");
    EXPECT_EQ(callback_script(reply, 7, 4294967295u, "0123456789ABCDEF0123456789ABCDEF"), "");
    // An id containing quotes and script text also yields an empty script, instead of being placed
    // inside the guard.
    EXPECT_EQ(callback_script(reply, 7, 4294967295u, "0\");}alert(1);//"), "");
  }
}

TEST(BridgeReply, LongByteRepliesArriveAsAnArrayThroughJsonParse) {
  const Bytes many(5000, 200);  // "200," per byte: far past the threshold
  const std::string script =
      callback_script(Reply{Reply::Kind::kBytes, {}, many}, 3, 4, testing::kDocument);
  const std::string head = R"(if(window.__MORVA_INTERNALS__.documentId===")" +
                           std::string(testing::kDocument) +
                           R"("){window.__MORVA_INTERNALS__.runCallback(3, )";
  ASSERT_TRUE(script.starts_with(head));
  // Cutting off the head and the last two characters (the runCallback closing parenthesis and the
  // guard's brace) leaves only the argument.
  const auto parsed =
      json_parse_argument(script.substr(head.size(), script.size() - head.size() - 2));
  ASSERT_TRUE(parsed.has_value());
  // The argument parses back to the same 5000 numbers.
  EXPECT_EQ(nlohmann::json::parse(*parsed), nlohmann::json(many));
}

}  // namespace
}  // namespace morva::bridge
