/*
 * Covers the launcher badge from message to desktop. read_badge_message is expected to take a
 * request only when the text starts with one of the two seals and one space, followed by exactly a
 * decimal count, "clear" or "flag". launcher_badge turns a request into a LauncherBadge for the
 * app's URI. AppBadge keeps what it last told the launcher, reports only changes, and clears at
 * exit only if something is still shown. The last test builds a whole App on a FakePlatform to
 * check that each page gets badge_script and the badge hook, and that the bridge's local seal is
 * not taken as a badge seal.
 */
#include "webview/badge.hpp"

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/builder.hpp"
#include "fake_platform.hpp"

namespace morva::webview {
namespace {

using Kind = BadgeRequest::Kind;
using platform::LauncherBadge;

// Both seals hold punctuation such as /, :, [, + and !, which the script test later expects to see
// verbatim inside quoted values.
const BadgeSeals kSeals{.private_origin = "P1vate-Seal.of/20ch!",
                        .chat_origin = "chat+Seal:of[20chs]"};
// A badge message is a seal, one space, then the word; these prefixes build well-formed ones.
const std::string kPrivate = kSeals.private_origin + " ";
const std::string kChat = kSeals.chat_origin + " ";
constexpr std::string_view kUri = "application://app.morva.desktop.desktop";

// too_large marks a message that exceeded the platform's limit; its text must not be read.
platform::IpcMessage message(std::string text, bool too_large = false) {
  return {.text = std::move(text), .too_large = too_large, .sender = {}};
}

BadgeRequest count(std::int64_t n) { return {.kind = Kind::kCount, .count = n}; }
constexpr BadgeRequest kClear{.kind = Kind::kClear};
constexpr BadgeRequest kFlag{.kind = Kind::kFlag};

TEST(BadgeMessage, TakesACountTheMarkOrClearUnderEitherSealAndNothingElse) {
  struct Row {
    std::string text;
    std::optional<BadgeRequest> expected;
  };
  // 9007199254740991 is 2^53 - 1, the largest integer a JavaScript number holds exactly, and
  // equals kMaxBadgeCount; one more is refused. "0" reads as a clear, not as count(0). Signs,
  // leading zeros, spaces, other letter case and an embedded NUL are all refused, as is a seal
  // that is cut, padded or joined to the other.
  const Row rows[] = {
      // Either origin's seal, and the three kinds of word.
      {kChat + "3", count(3)},
      {kPrivate + "3", count(3)},
      {kChat + "1", count(1)},
      {kChat + "9007199254740991", count(kMaxBadgeCount)},
      {kChat + "clear", kClear},
      {kChat + "0", kClear},
      {kPrivate + "flag", kFlag},
      // Counts a page's number would not hold exactly, or a launcher cannot show.
      {kChat + "9007199254740992", std::nullopt},
      {kChat + "18446744073709551617", std::nullopt},
      {kChat + "-1", std::nullopt},
      {kChat + "+3", std::nullopt},
      {kChat + "1.5", std::nullopt},
      {kChat + "3.0", std::nullopt},
      {kChat + "1e3", std::nullopt},
      {kChat + "03", std::nullopt},
      {kChat + "00", std::nullopt},
      {kChat + "0x10", std::nullopt},
      {kChat + "\"3\"", std::nullopt},
      {kChat + "3 ", std::nullopt},
      {kChat + " 3", std::nullopt},
      {kChat + "", std::nullopt},
      {kChat + "Clear", std::nullopt},
      {kChat + "flag ", std::nullopt},
      {kChat + std::string("3\0", 2), std::nullopt},
      // No seal, a guessed or a spoiled one.
      {"3", std::nullopt},
      {" 3", std::nullopt},
      {"clear", std::nullopt},
      {"AAAAAAAAAAAAAAAAAAAA 3", std::nullopt},
      {kSeals.chat_origin + "x 3", std::nullopt},
      {kSeals.chat_origin.substr(1) + " 3", std::nullopt},
      {kSeals.chat_origin + kSeals.private_origin + " 3", std::nullopt},
      {kSeals.chat_origin, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    // Labels a failing row with its message text.
    SCOPED_TRACE(row.text);
    EXPECT_EQ(read_badge_message(message(row.text), kSeals), row.expected);
  }
}

TEST(BadgeMessage, OneTooLongIsRefusedUnreadAndNoSealIsEmpty) {
  // The text is valid, but the too_large flag alone refuses it.
  EXPECT_EQ(read_badge_message(message(kChat + "3", /*too_large=*/true), kSeals), std::nullopt);
  // A message longer than kMaxBadgeMessageLength is refused even without the flag.
  EXPECT_EQ(read_badge_message(message(kChat + std::string(platform::kMaxBadgeMessageLength, '1')),
                               kSeals),
            std::nullopt);
  // Seals not drawn are no seals: a message with none does not match them.
  EXPECT_EQ(read_badge_message(message(" 3"), BadgeSeals{}), std::nullopt);
  // An empty seal must not match a message that merely starts with a space.
  EXPECT_EQ(read_badge_message(message(" 3"), BadgeSeals{.private_origin = "", .chat_origin = "s"}),
            std::nullopt);
}

TEST(LauncherBadge, ACountShowsTheMarkAsksForAttentionAndClearShowsNothing) {
  EXPECT_EQ(launcher_app_uri("app.morva.desktop"), kUri);
  // A count shows its number. The flag hides the count and sets urgent. Clear is a bare
  // LauncherBadge, which takes away both count and urgency.
  const std::pair<BadgeRequest, LauncherBadge> rows[] = {
      {count(3), {.app_uri = std::string(kUri), .count = 3, .count_visible = true}},
      {count(kMaxBadgeCount),
       {.app_uri = std::string(kUri), .count = kMaxBadgeCount, .count_visible = true}},
      {kFlag, {.app_uri = std::string(kUri), .count = 0, .count_visible = false, .urgent = true}},
      {kClear, {.app_uri = std::string(kUri)}},
  };
  for (const auto& [request, expected] : rows) {
    SCOPED_TRACE(static_cast<int>(request.kind));
    EXPECT_EQ(launcher_badge(request, kUri), expected);
  }
}

TEST(AppBadge, TellsTheLauncherOfEachChangeOnlyAndClearsAtExit) {
  AppBadge badge("app.morva.desktop", kSeals);
  const LauncherBadge cleared{.app_uri = std::string(kUri)};
  const LauncherBadge three{.app_uri = std::string(kUri), .count = 3, .count_visible = true};
  const LauncherBadge mark{.app_uri = std::string(kUri), .urgent = true};

  // Nothing was shown at exit: nothing to take off.
  EXPECT_EQ(AppBadge("app.morva.desktop", kSeals).on_exit(), std::nullopt);

  // The first request is told even when it clears: an earlier run may have left a badge.
  EXPECT_EQ(badge.on_message(message(kChat + "clear")), cleared);
  // "0" reads as clear, the same as the state just sent, so nothing new goes out.
  EXPECT_EQ(badge.on_message(message(kChat + "0")), std::nullopt);
  EXPECT_EQ(badge.on_message(message(kChat + "3")), three);
  // A page that sets the same count on every message sends the desktop nothing new.
  EXPECT_EQ(badge.on_message(message(kPrivate + "3")), std::nullopt);
  // What is refused changes nothing.
  EXPECT_EQ(badge.on_message(message(kChat + "-1")), std::nullopt);
  // With no seal, the message is refused and the state stays at 3.
  EXPECT_EQ(badge.on_message(message("forged 4")), std::nullopt);
  // The flag differs from the count, so it is sent and replaces it.
  EXPECT_EQ(badge.on_message(message(kChat + "flag")), mark);
  EXPECT_EQ(badge.on_exit(), cleared);
  // Once taken off, an exit asked for again has nothing to do.
  EXPECT_EQ(badge.on_exit(), std::nullopt);

  // Once a page has cleared the badge itself, nothing is left on for exit to clear.
  AppBadge cleared_first("app.morva.desktop", kSeals);
  EXPECT_EQ(cleared_first.on_message(message(kChat + "7")),
            (LauncherBadge{.app_uri = std::string(kUri), .count = 7, .count_visible = true}));
  EXPECT_EQ(cleared_first.on_message(message(kChat + "clear")), cleared);
  // A page cleared it itself: nothing is left to take off at exit.
  EXPECT_EQ(cleared_first.on_exit(), std::nullopt);
}

TEST(BadgeScript, CarriesBothSealsAndTheChatAddressAsQuotedValues) {
  // The chat URL holds double quotes, which must come out backslash-escaped in the script.
  const auto script = badge_script(kSeals, "https://chat.example/chat.html?a=\"b\"");
  // No template placeholder may be left unfilled.
  EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
  EXPECT_NE(script.find("const privateSeal = \"P1vate-Seal.of/20ch!\""), std::string::npos);
  EXPECT_NE(script.find("const chatSeal = \"chat+Seal:of[20chs]\""), std::string::npos);
  EXPECT_NE(script.find(R"(const chatUrl = "https://chat.example/chat.html?a=\"b\"")"),
            std::string::npos);
  EXPECT_NE(script.find("const handlerName = \"appBadge\""), std::string::npos);
  EXPECT_NE(script.find("const maxCount = 9007199254740991"), std::string::npos);
}

// Seals unlike each other, as a real run draws them.
std::expected<void, std::string> counting_random(std::span<std::uint8_t> out) {
  // The counter is static, so each draw continues where the last one stopped, wrapping past 255.
  // Every seal and key the builder draws therefore differs from the others.
  static std::uint8_t next = 0;
  for (auto& b : out) b = next++;
  return {};
}

TEST(AppBadge, EveryPageGetsTheScriptAndTheChannelAndExitTakesTheBadgeOff) {
  testing::FakePlatform platform;
  // The builder draws the badge seals, the local seal and the invoke key from counting_random.
  auto builder = AppBuilder::create(counting_random);
  ASSERT_TRUE(builder.has_value());
  const BadgeSeals seals = builder->badge_seals();
  EXPECT_NE(seals.private_origin, seals.chat_origin);
  EXPECT_NE(seals.private_origin, builder->local_seal());
  EXPECT_NE(seals.chat_origin, builder->invoke_key());
  const std::string local_seal = builder->local_seal();
  static const AssetBundle kNoFiles;
  auto manifest = build_manifest(kNoFiles, "", "https://chat.example/chat.html");
  ASSERT_TRUE(manifest.has_value());
  auto app = App::build(std::move(*builder), std::move(*manifest), platform);
  ASSERT_TRUE(app.has_value());
  (*app)->on_ready();
  ASSERT_EQ(platform.specs.size(), 1u);
  const auto& hooks = platform.specs[0].hooks;
  // The badge script is expected to be the last script the page spec carries.
  EXPECT_EQ(hooks.scripts.back(), badge_script(seals, "https://chat.example/chat.html"));
  ASSERT_TRUE(hooks.on_badge_message);

  // The bridge's seal is not the badge's.
  hooks.on_badge_message(message(local_seal + " 1"));
  hooks.on_badge_message(message(seals.chat_origin + " 5"));
  (*app)->on_exit();
  (*app)->on_exit();
  // Only the count of 5 and one clear reach the platform; the second on_exit has nothing left to
  // take off.
  EXPECT_EQ(platform.badges, (std::vector<LauncherBadge>{
                                 {.app_uri = std::string(kUri), .count = 5, .count_visible = true},
                                 {.app_uri = std::string(kUri)},
                             }));
}

}  // namespace
}  // namespace morva::webview
