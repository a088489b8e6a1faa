/*
 * Tests the store that holds reply payloads for pages to fetch by id. ChannelDataQueue::push files
 * a reply under a page label and returns a fresh random id, or an error if its random source
 * fails. ChannelDataService answers the fetch command by reading the morva-channel-id header and
 * handing the payload over once, and only to the page it was filed for. Refused fetches are still
 * answered, as JSON error replies, and leave the payload in place.
 */
#include "app/channel_data.hpp"

#include <gtest/gtest.h>

namespace morva {
namespace {

Reply json_reply(std::string json) { return Reply{Reply::Kind::kJson, std::move(json), {}}; }

// Calls the fetch command as the page `page` with the given channel-id header (none if nullopt).
Reply fetch(ChannelDataService& service, std::string page, std::optional<std::string> id) {
  Reply out;
  PageCall call;
  call.command = "fetch";
  call.window_label = page;
  call.webview_label = page;
  if (id) call.headers.emplace_back("morva-channel-id", *id);  // any letter case
  // The callback writes into out by reference. fetch checks that the reply was settled during
  // handle, so out is filled before it is returned.
  call.reply = std::make_shared<ReplyChannel>([&](Reply r) { out = std::move(r); });
  EXPECT_EQ(service.handle(call), Handled::kYes);
  EXPECT_TRUE(call.reply->answered());
  return out;
}

TEST(ChannelData, APayloadIsTakenOnceAndOnlyByItsOwnPage) {
  auto queue = std::make_shared<ChannelDataQueue>();
  ChannelDataService service(queue);
  const auto id = queue->push("main", json_reply(R"({"big":true})"));
  ASSERT_TRUE(id.has_value());
  const auto other = queue->push("main", json_reply("2"));
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(*id, *other) << "ids must not repeat";
  EXPECT_TRUE(ChannelDataQueue::is_well_formed_id(*id)) << *id;

  const Reply not_found{Reply::Kind::kError, R"("data not found")", {}};
  // Another page asking for it learns nothing and leaves it in place.
  EXPECT_EQ(fetch(service, "intruder", *id), not_found);
  EXPECT_EQ(fetch(service, "main", *id), json_reply(R"({"big":true})"));
  EXPECT_EQ(fetch(service, "main", *id), not_found) << "taken twice";
  // Thirty-two zeros pass the format check, so this gets not found rather than invalid channel id.
  EXPECT_EQ(fetch(service, "main", std::string(32, '0')), not_found) << "unknown id";
  EXPECT_EQ(fetch(service, "main", *other), json_reply("2"));
}

TEST(ChannelData, MissingOrMalformedIdsAreRefused) {
  auto queue = std::make_shared<ChannelDataQueue>();
  ChannelDataService service(queue);
  const auto id = queue->push("main", json_reply("1"));
  ASSERT_TRUE(id.has_value());
  std::string upper = *id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::optional<std::string> header;
    std::string error;
  };
  // The format is checked before any lookup. An empty id, a bare 1, an id with one extra character
  // or one starting with a blank all get invalid channel id; no header at all gets missing channel
  // id.
  const Case cases[] = {
      {std::nullopt, R"("missing channel id")"}, {"", R"("invalid channel id")"},
      {"1", R"("invalid channel id")"},  // the old sequential form
      {*id + "0", R"("invalid channel id")"},    {" " + id->substr(1), R"("invalid channel id")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.value_or("<none>"));
    EXPECT_EQ(fetch(service, "main", c.header), (Reply{Reply::Kind::kError, c.error, {}}));
  }
  // Uppercasing only changes an id that has letters, and the changed form is then refused as
  // malformed.
  if (upper != *id) {
    EXPECT_EQ(fetch(service, "main", upper),
              (Reply{Reply::Kind::kError, R"("invalid channel id")", {}}));
  }
  // None of that used the payload up.
  EXPECT_EQ(fetch(service, "main", *id), json_reply("1"));
}

TEST(ChannelData, AFailingRandomSourceGivesNoId) {
  // The random source is passed in, and its failure text is carried into push's error.
  ChannelDataQueue queue([](std::span<std::uint8_t>) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no entropy"));
  });
  const auto id = queue.push("main", json_reply("1"));
  ASSERT_FALSE(id.has_value());
  EXPECT_NE(id.error().find("no entropy"), std::string::npos);
}

}  // namespace
}  // namespace morva
