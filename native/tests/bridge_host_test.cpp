/*
 * Exercises the host side of Bridge on both call paths: scheme requests answered through a
 * Responder, and IPC messages whose replies run as scripts in the page. Each Host wires a Bridge
 * to a FakePlatform loop and a router that stores every PageCall, so a test can answer later, from
 * another thread, or not at all. A message reply reaches FakePage::evaluated only after drain(),
 * unless it is given on the loop thread, and it is wrapped in a check of the document id. Also
 * covered: refusing wrong keys without leaking them, error answers for requests that cannot become
 * calls, handlers that throw, and ReplyChannel's encoding and single-answer rule.
 */
#include <gtest/gtest.h>

#include <thread>

#include "bridge/bridge.hpp"
#include "fake_platform.hpp"

namespace morva::bridge {
namespace {

using testing::FakePage;
using testing::FakePlatform;
using testing::FakeResponder;

constexpr std::string_view kKey = "0123456789abcdefghij";
// It is the same length as kKey, so only its content is wrong.
constexpr std::string_view kWrongKey = "ZYXWVUTSRQPONMLKJIHG";
constexpr std::string_view kSeal = "sealsealsealsealseal";

using testing::text;

// The callback id is 12 and the error id is 34. A fail reply names 34, as the runCallback(34, ...)
// expectations show.
platform::SchemeRequest scheme_call(std::string_view key) {
  const std::string body = R"({"name":"Ada"})";
  return {"POST",
          "ipc://localhost/greet",
          {{"Content-Type", "application/json"},
           {"Morva-Invoke-Key", std::string(key)},
           {"Origin", "morva://localhost"},
           {"Morva-Callback", "12"},
           {"Morva-Error", "34"}},
          Bytes(body.begin(), body.end())};
}

// Carries the same ids as scheme_call and names testing::kDocument. settles() spells that id out,
// so kDocument must keep that value.
std::string message_text(std::string_view key) {
  return R"({"cmd":"greet","callback":12,"error":34,"options":{"customProtocolIpcBlocked":true},)"
         R"("payload":{"name":"Ada"},"__MORVA_DOCUMENT__":")" +
         std::string(testing::kDocument) + R"(","__MORVA_INVOKE_KEY__":")" + std::string(key) +
         R"("})";
}

platform::IpcMessage message_call(std::string_view key) {
  return testing::message(message_text(key));
}

// What settles a call in the document that made it.
std::string settles(std::string_view call) {
  // A reply script acts only if the page still shows the document that made the call; a page that
  // has navigated since ignores it.
  return R"(if(window.__MORVA_INTERNALS__.documentId==="0123456789abcdef0123456789abcdef"){)" +
         std::string(call) + "}";
}

// A Bridge over one page; the router keeps each call so a test can answer it when and where it
// likes.
struct Host {
  // Work posted to this loop waits for drain(), unless the posting thread is set as loop_thread.
  FakePlatform loop;
  std::shared_ptr<FakePage> page =
      std::make_shared<FakePage>("main", platform::PageHooks{}, "https://chat.example/chat.html");
  // Holding a PageCall here keeps its reply unanswered until the test answers it.
  std::vector<PageCall> routed;
  Bridge bridge{{std::string(kKey), std::string(kSeal)}, loop, [this](PageCall c) {
                  routed.push_back(std::move(c));
                }};
};

TEST(BridgeHost, ACallWithTheWrongKeyIsNeverAnsweredAndTheKeysStayOffStderr) {
  Host host;
  auto responder = std::make_shared<FakeResponder>();
  ::testing::internal::CaptureStderr();
  auto request = scheme_call(kWrongKey);
  // Giving the scheme request the same generation as the messages below makes them all one
  // document, which gets a single stderr line.
  request.sender.generation = 1;  // the document the messages below come from
  host.bridge.handle_scheme_request(host.page, std::move(request), responder);
  host.bridge.handle_message(host.page, message_call(kWrongKey));
  // A key that differs only in letter case, or is a prefix, is just as wrong.
  host.bridge.handle_message(host.page, message_call("0123456789ABCDEFGHIJ"));
  // A 19-character prefix of the right key.
  host.bridge.handle_message(host.page, message_call(kKey.substr(0, 19)));
  const std::string first_document = ::testing::internal::GetCapturedStderr();
  // The page's next document gets its own line.
  ::testing::internal::CaptureStderr();
  auto next = message_call(kWrongKey);
  next.sender.generation = 2;
  // The same wrong call twice from generation 2 must still produce only one line.
  host.bridge.handle_message(host.page, next);
  host.bridge.handle_message(host.page, next);
  const std::string second_document = ::testing::internal::GetCapturedStderr();
  host.loop.drain();

  EXPECT_TRUE(host.routed.empty());
  EXPECT_EQ(responder->count, 0);
  // A use_count of 1 means only this test still holds the responder.
  EXPECT_EQ(responder.use_count(), 1) << "the bridge kept the responder of a dropped call";
  EXPECT_TRUE(host.page->evaluated.empty());

  // One line per document, however many calls it sends, naming neither key.
  for (const std::string& err : {first_document, second_document}) {
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("invoke key"), std::string::npos) << err;
    EXPECT_NE(err.find("did not match"), std::string::npos) << err;
    // The 10-character prefix shared by both keys must not appear either.
    for (std::string_view secret : {kKey, kWrongKey, std::string_view("0123456789")}) {
      EXPECT_EQ(err.find(secret), std::string::npos) << err;
    }
  }
}

TEST(BridgeHost, SchemeRepliesGoToTheResponderEvenFromAnotherThread) {
  Host host;
  auto responder = std::make_shared<FakeResponder>();
  host.bridge.handle_scheme_request(host.page, scheme_call(kKey), responder);
  ASSERT_EQ(host.routed.size(), 1u);
  EXPECT_EQ(responder->count, 0);

  // A scheme reply goes straight to the responder from the worker thread, with no drain needed.
  std::thread worker([reply = host.routed[0].reply] { reply->ok(nlohmann::json("Hello, Ada")); });
  worker.join();
  ASSERT_EQ(responder->count, 1);
  const auto response = *responder->get();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(text(response.body), R"("Hello, Ada")");
  // A successful reply is marked with a Morva-Response: ok header.
  EXPECT_NE(
      std::find(response.headers.begin(), response.headers.end(), Header{"Morva-Response", "ok"}),
      response.headers.end());
}

TEST(BridgeHost, MessageRepliesAreEvaluatedInThePageOnTheMainLoop) {
  Host host;
  host.bridge.handle_message(host.page, message_call(kKey));
  ASSERT_EQ(host.routed.size(), 1u);

  // The failure is given off the loop, so its script is only posted.
  std::thread worker([reply = host.routed[0].reply] { reply->fail("no greeting today"); });
  worker.join();
  // Nothing touches the page off the main loop.
  EXPECT_TRUE(host.page->evaluated.empty());
  host.loop.drain();
  EXPECT_EQ(host.page->evaluated,
            std::vector<std::string>{
                settles(R"(window.__MORVA_INTERNALS__.runCallback(34, "no greeting today"))")});
}

TEST(BridgeHost, AMessageReplyGivenOnTheMainLoopIsEvaluatedAtOnce) {
  Host host;
  // Making this thread the loop thread lets the reply be evaluated in place.
  host.loop.loop_thread = std::this_thread::get_id();
  host.bridge.handle_message(host.page, message_call(kKey));
  ASSERT_EQ(host.routed.size(), 1u);
  host.routed[0].reply->fail("no greeting today");
  EXPECT_EQ(host.page->evaluated,
            std::vector<std::string>{
                settles(R"(window.__MORVA_INTERNALS__.runCallback(34, "no greeting today"))")});

  // One from a worker still waits for the loop.
  host.bridge.handle_message(host.page, message_call(kKey));
  ASSERT_EQ(host.routed.size(), 2u);
  std::thread worker([reply = host.routed[1].reply] { reply->fail("later"); });
  worker.join();
  EXPECT_EQ(host.page->evaluated.size(), 1u);
  host.loop.drain();
  EXPECT_EQ(host.page->evaluated.size(), 2u);
}

TEST(BridgeHost, AMessageReplyForAPageThatWentMeanwhileIsDropped) {
  Host host;
  host.bridge.handle_message(host.page, message_call(kKey));
  ASSERT_EQ(host.routed.size(), 1u);
  // The reply is queued before the page is released.
  host.routed[0].reply->ok(nlohmann::json::object());
  // The page goes: nothing holds it but the reply, which must not keep it alive.
  std::weak_ptr<FakePage> gone = host.page;
  // Once the page is reset, the queued work holds no strong reference to it, so drain finds no
  // page and evaluates nothing.
  host.page.reset();
  EXPECT_TRUE(gone.expired());
  host.loop.drain();
}

TEST(BridgeHost, TwoOverlappingCallsAreAnsweredEachWithItsOwnIds) {
  Host host;
  host.bridge.handle_message(host.page, message_call(kKey));
  auto second = message_call(kKey);
  // "\"callback\":12" is 13 characters and "\"error\":34" is 10, so these calls swap in the ids 56
  // and 78.
  second.text.replace(second.text.find("\"callback\":12"), 13, "\"callback\":56");
  second.text.replace(second.text.find("\"error\":34"), 10, "\"error\":78");
  host.bridge.handle_message(host.page, second);
  ASSERT_EQ(host.routed.size(), 2u);
  // The answers come in reverse order; scripts run in answer order, each with its own callback id.
  host.routed[1].reply->ok(nlohmann::json(2));
  host.routed[0].reply->ok(nlohmann::json(1));
  host.loop.drain();
  EXPECT_EQ(host.page->evaluated,
            (std::vector<std::string>{settles("window.__MORVA_INTERNALS__.runCallback(56, 2)"),
                                      settles("window.__MORVA_INTERNALS__.runCallback(12, 1)")}));
}

// What the page hears when its request cannot become a call: each answer carries the CORS
// header (the page could not read it otherwise) and none is routed.
TEST(BridgeHost, RequestsThatCannotBeCallsGetAClearAnswerFirstByMethod) {
  using BodyState = platform::SchemeRequest::BodyState;
  struct Case {
    const char* name;
    std::string method;
    BodyState body;
    std::string page;  // "main" exists; anything else has gone
    int status;
    std::string text_starts;
  };
  // 16777216 bytes is 16 MiB. The OPTIONS and PUT rows show that the method decides first: OPTIONS
  // gets an empty 200 and PUT gets 405, even when the page is gone or the body is too large.
  const Case cases[] = {
      {"too large", "POST", BodyState::kTooLarge, "main", 413,
       "the request body is larger than the limit of 16777216 bytes"},
      {"over the budget", "POST", BodyState::kOverBudget, "main", 503,
       "Morva is reading too many large calls at once"},
      {"read failed", "POST", BodyState::kFailed, "main", 500,
       "the request body could not be read: connection reset"},
      {"page gone", "POST", BodyState::kComplete, "gone", 500,
       "failed to acquire webview reference"},
      // The method is judged before the page and the body.
      {"options, page gone", "OPTIONS", BodyState::kTooLarge, "gone", 200, ""},
      {"put, page gone", "PUT", BodyState::kComplete, "gone", 405,
       "only POST and OPTIONS are allowed"},
      {"put, too large", "PUT", BodyState::kTooLarge, "main", 405,
       "only POST and OPTIONS are allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    auto request = scheme_call(kKey);
    request.method = c.method;
    request.body_state = c.body;
    if (c.body == BodyState::kFailed) {
      request.body_error = "connection reset";
      // A failed read may carry a partial body; the answer reports the error text, not the bytes.
      request.body.resize(3);  // what arrived before the failure
    }
    auto responder = std::make_shared<FakeResponder>();
    // A null page stands for one that has gone.
    host.bridge.handle_scheme_request(c.page == "main" ? host.page : nullptr, std::move(request),
                                      responder);
    EXPECT_TRUE(host.routed.empty());
    EXPECT_EQ(responder->count, 1);
    // Skips reading a response that never came.
    if (responder->count != 1) continue;
    const auto response = *responder->get();
    EXPECT_EQ(response.status, c.status);
    EXPECT_TRUE(text(response.body).starts_with(c.text_starts)) << text(response.body);
    EXPECT_NE(std::find(response.headers.begin(), response.headers.end(),
                        Header{"Access-Control-Allow-Origin", "*"}),
              response.headers.end());
  }
}

// A handler that throws (here: out of memory on a page's input) leaves no call pending.
TEST(BridgeHost, ACallWhoseHandlerThrowsIsAnsweredWithAnErrorOnBothPaths) {
  FakePlatform loop;
  auto page = std::make_shared<FakePage>("main", platform::PageHooks{}, "morva://localhost");
  bool answer_first = false;
  // When answer_first is set, the router answers before it throws, so the throw comes after the
  // call is settled.
  Bridge bridge{{std::string(kKey), std::string(kSeal)}, loop, [&](PageCall call) {
                  if (answer_first) call.reply->ok(nlohmann::json("done"));
                  throw std::bad_alloc();
                }};

  ::testing::internal::CaptureStderr();
  auto responder = std::make_shared<FakeResponder>();
  bridge.handle_scheme_request(page, scheme_call(kKey), responder);
  bridge.handle_message(page, message_call(kKey));
  answer_first = true;
  auto answered = std::make_shared<FakeResponder>();
  // The earlier answer stands, and the failure adds no second one.
  bridge.handle_scheme_request(page, scheme_call(kKey), answered);
  const std::string err = ::testing::internal::GetCapturedStderr();
  loop.drain();

  ASSERT_EQ(responder->count, 1);
  EXPECT_EQ(text(responder->get()->body), R"("the call failed inside Morva: std::bad_alloc")");
  EXPECT_EQ(page->evaluated, std::vector<std::string>{
                                 settles(R"(window.__MORVA_INTERNALS__.runCallback(34, )"
                                         R"("the call failed inside Morva: std::bad_alloc"))")});
  // An answer given before the failure stands.
  ASSERT_EQ(answered->count, 1);
  EXPECT_EQ(text(answered->get()->body), R"("done")");
  // One stderr line for each of the three throws.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
}

TEST(ReplyChannel, ValuesThatCannotBeEncodedStillAnswer) {
  std::vector<Reply> replies;
  ReplyChannel ok_channel([&](Reply r) { replies.push_back(std::move(r)); });
  // "\xff" is not valid UTF-8, so the value cannot be encoded as JSON; ok turns into an error
  // reply that names UTF-8.
  ok_channel.ok(nlohmann::json(std::string("\xff")));
  ReplyChannel fail_channel([&](Reply r) { replies.push_back(std::move(r)); });
  // In a failure text, the invalid byte becomes U+FFFD, encoded as EF BF BD.
  fail_channel.fail("bad byte \xff here");
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].kind, Reply::Kind::kError);
  EXPECT_TRUE(replies[0].json.find("UTF-8") != std::string::npos) << replies[0].json;
  EXPECT_EQ(replies[1], (Reply{Reply::Kind::kError, "\"bad byte \xef\xbf\xbd here\"", {}}));
}

TEST(ReplyChannelDeathTest, ASecondAnswerEndsTheProgram) {
  // ok_json_text answers with ready-made JSON text. Any second answer aborts the process with
  // "answered twice".
  EXPECT_DEATH(
      {
        ReplyChannel channel([](Reply) {});
        channel.ok_json_text("1");
        channel.fail("again");
      },
      "answered twice");
}

}  // namespace
}  // namespace morva::bridge
