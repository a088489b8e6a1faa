// Where a call comes from and where its answers go: the seal of Morva's own pages on the
// message path, the document a reply is addressed to, and the bounds on what a call may make
// the host read.

#include <gtest/gtest.h>

#include "bridge/bridge.hpp"
#include "fake_platform.hpp"

namespace morva::bridge {
namespace {

using testing::FakePage;
using testing::FakePlatform;
using testing::FakeResponder;
using testing::text;

constexpr std::string_view kKey = "0123456789abcdefghij";
constexpr std::string_view kSeal = "SEALsealSEALsealSEAL";

struct Host {
  FakePlatform loop;
  std::shared_ptr<FakePage> page =
      std::make_shared<FakePage>("main", platform::PageHooks{}, "https://chat.example/chat.html");
  std::vector<PageCall> routed;
  Bridge bridge{{std::string(kKey), std::string(kSeal)}, loop, [this](PageCall c) {
                  routed.push_back(std::move(c));
                }};

  // What the page's console was told, one text per script.
  std::vector<std::string> console() const {
    std::vector<std::string> out;
    for (const auto& script : page->evaluated) {
      if (script.starts_with("console.error(")) {
        out.push_back(nlohmann::json::parse(script.substr(14, script.size() - 15)));
      }
    }
    return out;
  }
};

// A greet message with `extra` members before the key.
std::string greet(std::string_view extra, std::string_view key = kKey,
                  std::string_view payload = R"({"name":"Ada"})") {
  return R"({"cmd":"greet","callback":1,"error":2,"payload":)" + std::string(payload) +
         std::string(extra) + R"(,"__MORVA_INVOKE_KEY__":")" + std::string(key) + R"("})";
}

TEST(MessageOrigin, TheSealNotTheLastCommitSaysWhichSideAMessageComesFrom) {
  struct Case {
    bool sealed;
    std::string committed;
    std::string url;
  };
  const Case cases[] = {
      {true, "morva://localhost/page.html", "morva://localhost/page.html"},
      {true, "morva://localhost", "morva://localhost"},
      // One of Morva's pages posting as it leaves for the chat: still one of Morva's pages.
      {true, "https://chat.example/chat.html", "morva://localhost"},
      {true, "", "morva://localhost"},
      {false, "https://chat.example/chat.html", "https://chat.example/chat.html"},
      // The chat page posting as it leaves for one of Morva's pages: of no origin at all.
      {false, "morva://localhost/", "null"},
      {false, "MORVA://LOCALHOST/x", "null"},
      {false, "", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.committed + (c.sealed ? " sealed" : ""));
    EXPECT_EQ(message_page_url(c.sealed, c.committed), c.url);
  }
}

TEST(MessageOrigin, TheHostReadsTheSealOffEachMessage) {
  const std::string seal = R"(,"__MORVA_LOCAL_SEAL__":")" + std::string(kSeal) + "\"";
  struct Case {
    std::string extra;
    std::string committed;
    std::string url;
  };
  const Case cases[] = {
      {seal, "https://chat.example/chat.html", "morva://localhost"},
      {"", "morva://localhost/", "null"},
      {R"(,"__MORVA_LOCAL_SEAL__":"SEALsealSEALsealSEAl")", "morva://localhost/", "null"},
      {R"(,"__MORVA_LOCAL_SEAL__":7)", "morva://localhost/", "null"},
      {"", "https://chat.example/chat.html", "https://chat.example/chat.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra + " " + c.committed);
    Host host;
    host.bridge.handle_message(host.page, testing::message(greet(c.extra), c.committed));
    EXPECT_EQ(host.routed.size(), 1u);
    if (host.routed.size() != 1u) continue;
    EXPECT_EQ(host.routed[0].url, c.url);
  }
}

TEST(CallDocuments, ACallNamesItsDocumentAndOnlyThatDocumentHearsBack) {
  Host host;
  const std::string document =
      R"(,"__MORVA_DOCUMENT__":")" + std::string(testing::kDocument) + "\"";
  host.bridge.handle_message(host.page, testing::message(greet(document)));
  // A malformed id names no document; a reply is made for none.
  host.bridge.handle_message(host.page,
                             testing::message(greet(R"(,"__MORVA_DOCUMENT__":"x\")}")")));
  host.bridge.handle_message(host.page, testing::message(greet("")));
  ASSERT_EQ(host.routed.size(), 3u);
  EXPECT_EQ(host.routed[0].document, testing::kDocument);
  EXPECT_EQ(host.routed[1].document, "");
  EXPECT_EQ(host.routed[2].document, "");
  for (auto& call : host.routed) call.reply->ok(nlohmann::json("hi"));
  host.loop.drain();
  EXPECT_EQ(host.page->evaluated,
            std::vector<std::string>{R"(if(window.__MORVA_INTERNALS__.documentId===")" +
                                     std::string(testing::kDocument) +
                                     R"("){window.__MORVA_INTERNALS__.runCallback(1, "hi")})"});

  // On the scheme path the answer goes back with the request; the id addresses what follows.
  auto request = platform::SchemeRequest{"POST",
                                         "ipc://localhost/greet",
                                         {{"Morva-Invoke-Key", std::string(kKey)},
                                          {"Origin", "morva://localhost"},
                                          {"Morva-Callback", "1"},
                                          {"Morva-Error", "2"},
                                          {"Morva-Document", std::string(testing::kDocument)}},
                                         {}};
  host.bridge.handle_scheme_request(host.page, request, std::make_shared<FakeResponder>());
  request.headers.back().second = "NOT-AN-ID";
  host.bridge.handle_scheme_request(host.page, request, std::make_shared<FakeResponder>());
  ASSERT_EQ(host.routed.size(), 5u);
  EXPECT_EQ(host.routed[3].document, testing::kDocument);
  EXPECT_EQ(host.routed[4].document, "");
}

TEST(CallBounds, WhatACallMayMakeTheHostReadIsBoundedBeforeAnyTreeIsBuilt) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string nesting = "the JSON text nests deeper than 128 levels";

  // A message: told on the page's console, never routed.
  {
    Host host;
    host.bridge.handle_message(host.page, testing::message(greet("", kKey, deep)));
    platform::IpcMessage huge = testing::message("");
    huge.too_large = true;
    host.bridge.handle_message(host.page, huge);
    EXPECT_TRUE(host.routed.empty());
    EXPECT_EQ(host.console(),
              (std::vector<std::string>{nesting,
                                        "the call message is longer than the limit of "
                                        "8388608 characters; it was not read"}));
  }
  // A request: answered with the bound's text when its key is right; a wrong key gets nothing,
  // and its body is not read past its syntax.
  auto request = [&](std::string_view key, std::string body) {
    return platform::SchemeRequest{"POST",
                                   "ipc://localhost/greet",
                                   {{"Content-Type", "application/json"},
                                    {"Morva-Invoke-Key", std::string(key)},
                                    {"Origin", "https://chat.example"},
                                    {"Morva-Callback", "1"},
                                    {"Morva-Error", "2"}},
                                   Bytes(body.begin(), body.end())};
  };
  Host host;
  auto answered = std::make_shared<FakeResponder>();
  host.bridge.handle_scheme_request(host.page, request(kKey, deep), answered);
  ASSERT_EQ(answered->count, 1);
  EXPECT_EQ(answered->get()->status, 500);
  EXPECT_EQ(text(answered->get()->body), nesting);

  auto dropped = std::make_shared<FakeResponder>();
  ::testing::internal::CaptureStderr();
  host.bridge.handle_scheme_request(host.page, request("ZYXWVUTSRQPONMLKJIHG", deep), dropped);
  auto malformed = std::make_shared<FakeResponder>();
  host.bridge.handle_scheme_request(host.page, request("ZYXWVUTSRQPONMLKJIHG", "{\"name\":"),
                                    malformed);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(dropped->count, 0);
  ASSERT_EQ(malformed->count, 1);
  EXPECT_TRUE(text(malformed->get()->body).starts_with("[json.exception.parse_error"));
  EXPECT_TRUE(host.routed.empty());
}

}  // namespace
}  // namespace morva::bridge
