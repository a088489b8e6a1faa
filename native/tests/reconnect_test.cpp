/*
 * Tests the reconnect delay schedule, the rule for when a failed load is retried as a move to the
 * chat page, and, through a whole App built on a fake platform, how those retries behave. A failed
 * load of the chat page schedules one delayed retry, the network coming back retries at once, and
 * a committed chat load ends all retries. The fixture builds one window and keeps its fake page.
 * fire_timers stands in for the event loop.
 */
#include "webview/reconnect.hpp"

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/builder.hpp"
#include "fake_platform.hpp"
#include "services_fixture.hpp"

namespace morva::webview {
namespace {

using namespace std::chrono_literals;

// Delays double from 2s and stop at 60s. Index 5 would be 64s by doubling, so it is already
// capped, and an index of 1000 still gives 60s.
TEST(Reconnect, DelaysGrowToAMinute) {
  const std::chrono::milliseconds expected[] = {2s, 4s, 8s, 16s, 32s, 60s, 60s};
  for (unsigned i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(reconnect_delay(i), expected[i]) << i;
  EXPECT_EQ(reconnect_delay(1000), 60s);
}

TEST(Reconnect, OnlyTheStartPagesMoveToTheChatIsTriedAgain) {
  const std::string chat = "https://chat.example/chat.html";
  // The arguments are the failed URL, the chat URL, and whether the chat has loaded. A retry needs
  // the two URLs to match and no earlier load; two empty strings do not count.
  EXPECT_TRUE(should_retry_move_to_chat(chat, chat, false));
  EXPECT_FALSE(should_retry_move_to_chat(chat, chat, true)) << "the chat page has loaded once";
  EXPECT_FALSE(should_retry_move_to_chat("https://chat.example/other", chat, false));
  EXPECT_FALSE(should_retry_move_to_chat("", "", false));
}

class ChatMoveRetries : public ::testing::Test {
 protected:
  void SetUp() override {
    // No files, the chat URL as target, and one default window, so the platform holds exactly one
    // fake page, taken at index 0.
    auto manifest = build_manifest(testing::no_files(), {}, kChat);
    WindowSettings main;
    manifest->settings.windows = {main};
    auto builder = AppBuilder::create(testing::fixed_random);
    app_ = std::move(*App::build(std::move(*builder), std::move(*manifest), platform_));
    ASSERT_TRUE(app_->create_windows().has_value());
    page_ = platform_.pages.at(0).get();
  }

  // Runs the timers that are due, as the loop would, and says how many there were.
  std::size_t fire_timers() {
    // Moving the list out first means work that schedules new timers adds them to
    // platform_.delayed for the next round. clear leaves the moved-from vector surely empty.
    auto due = std::move(platform_.delayed);
    platform_.delayed.clear();
    for (auto& [delay, work] : due) work();
    return due.size();
  }

  static constexpr const char* kChat = "https://chat.example/chat.html";
  const std::string kMoveToChat = R"(location.replace("https://chat.example/chat.html"))";
  testing::FakePlatform platform_;
  std::unique_ptr<App> app_;
  testing::FakePage* page_ = nullptr;
};

TEST_F(ChatMoveRetries, AFailedMoveToTheChatIsTriedAgainAfterGrowingPausesOrWhenTheNetworkReturns) {
  auto& hooks = page_->hooks;
  // The start page commits first, so the chat has not loaded when its failures arrive.
  hooks.on_load_committed("morva://localhost");
  hooks.on_load_failed(kChat);
  hooks.on_load_failed(kChat);  // a second report while one retry waits schedules nothing more
  ASSERT_EQ(platform_.delayed.size(), 1u);
  // The first retry waits reconnect_delay(0), and firing it evaluates the location.replace script
  // once.
  EXPECT_EQ(platform_.delayed[0].first, 2s);
  EXPECT_EQ(fire_timers(), 1u);
  EXPECT_EQ(page_->evaluated, std::vector<std::string>{kMoveToChat});

  hooks.on_load_failed(kChat);
  ASSERT_EQ(platform_.delayed.size(), 1u);
  // The next failure waits 4s, because the attempt count moved on after the first retry.
  EXPECT_EQ(platform_.delayed[0].first, 4s);
  // The network comes back before the pause is over: try at once, and the timer finds nothing.
  app_->on_network_available();
  EXPECT_EQ(page_->evaluated.size(), 2u);
  fire_timers();
  EXPECT_EQ(page_->evaluated.size(), 2u);

  // The chat page loads: nothing is tried again after that, whatever fails.
  hooks.on_load_committed(kChat);
  hooks.on_load_failed(kChat);
  // Once the chat has committed, a failure schedules nothing and a returning network evaluates
  // nothing.
  EXPECT_TRUE(platform_.delayed.empty());
  app_->on_network_available();
  EXPECT_EQ(page_->evaluated.size(), 2u);
}

TEST_F(ChatMoveRetries, OtherFailuresAreLeftAlone) {
  // Failures of any other URL neither start a timer nor react to the network.
  page_->hooks.on_load_failed("https://elsewhere.example/");
  EXPECT_TRUE(platform_.delayed.empty());
  app_->on_network_available();
  EXPECT_TRUE(page_->evaluated.empty());
}

}  // namespace
}  // namespace morva::webview
