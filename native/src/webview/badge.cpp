/*
 * Reads badge-channel messages, turns them into launcher updates and builds the page script that
 * sends them. read_badge_message checks the size, then the seal before the first space, then the
 * word, and produces a BadgeRequest. launcher_badge maps that request to the launcher's fields.
 * AppBadge keeps the last update it handed out in told_ and returns only updates that differ from
 * it. on_exit uses the same record to clear a badge that is still shown.
 */
#include "webview/badge.hpp"

#include <embedded_scripts.hpp>
#include <utility>

#include "base/json_text.hpp"
#include "base/placeholders.hpp"

namespace morva::webview {
namespace {

// The most digits a count has (kMaxBadgeCount has 16).
constexpr std::size_t kMaxCountDigits = 16;

// The 16-digit cap keeps the loop from overflowing int64 (at most 9999999999999999). The range
// test then applies 2^53 - 1: "9007199254740991" passes, but "9007199254740992" gives nullopt.
std::optional<std::int64_t> read_count(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxCountDigits) return std::nullopt;
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxBadgeCount) return std::nullopt;
  return value;
}

// An empty seal never matches, so while a seal is unset, a message with an empty prefix such as "
// 5" is refused.
bool is_seal(std::string_view text, const BadgeSeals& seals) {
  return (!seals.private_origin.empty() && text == seals.private_origin) ||
         (!seals.chat_origin.empty() && text == seals.chat_origin);
}

}  // namespace

std::optional<BadgeRequest> read_badge_message(const platform::IpcMessage& message,
                                               const BadgeSeals& seals) {
  // too_large is checked first, so a truncated text is never parsed.
  if (message.too_large || message.text.size() > platform::kMaxBadgeMessageLength) {
    return std::nullopt;
  }
  const std::string_view text = message.text;
  // The seal ends at the first space, and the word is everything after it. "seal 5 " has the word
  // "5 ", which read_count refuses.
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos || !is_seal(text.substr(0, space), seals)) {
    return std::nullopt;
  }
  const std::string_view word = text.substr(space + 1);
  if (word == kBadgeClearWord) return BadgeRequest{.kind = BadgeRequest::Kind::kClear};
  if (word == kBadgeFlagWord) return BadgeRequest{.kind = BadgeRequest::Kind::kFlag};
  const auto count = read_count(word);
  if (!count) return std::nullopt;
  // "0" is the same request as the clear word.
  if (*count == 0) return BadgeRequest{.kind = BadgeRequest::Kind::kClear};
  return BadgeRequest{.kind = BadgeRequest::Kind::kCount, .count = *count};
}

std::string launcher_app_uri(std::string_view app_identifier) {
  return "application://" + std::string(app_identifier) + ".desktop";
}

platform::LauncherBadge launcher_badge(const BadgeRequest& request, std::string_view app_uri) {
  // Fields other than app_uri keep their defaults, so a clear request sends the address with no
  // count and no urgency.
  platform::LauncherBadge badge{.app_uri = std::string(app_uri)};
  switch (request.kind) {
    case BadgeRequest::Kind::kClear:
      break;
    case BadgeRequest::Kind::kFlag:
      badge.urgent = true;
      break;
    case BadgeRequest::Kind::kCount:
      badge.count = request.count;
      badge.count_visible = true;
      break;
  }
  return badge;
}

std::string badge_script(const BadgeSeals& seals, std::string_view chat_url) {
  // Each value is JSON-quoted except max_count, which enters the script as a bare number.
  return fill_placeholders(scripts::kAppBadge, {{"private_seal", json_quote(seals.private_origin)},
                                                {"chat_seal", json_quote(seals.chat_origin)},
                                                {"chat_url", json_quote(chat_url)},
                                                {"handler", json_quote(platform::kBadgeHandler)},
                                                {"clear_word", json_quote(kBadgeClearWord)},
                                                {"flag_word", json_quote(kBadgeFlagWord)},
                                                {"max_count", std::to_string(kMaxBadgeCount)}});
}

AppBadge::AppBadge(std::string_view app_identifier, BadgeSeals seals)
    : app_uri_(launcher_app_uri(app_identifier)), seals_(std::move(seals)) {}

std::optional<platform::LauncherBadge> AppBadge::on_message(const platform::IpcMessage& message) {
  const auto request = read_badge_message(message, seals_);
  if (!request) return std::nullopt;
  return tell(launcher_badge(*request, app_uri_));
}

std::optional<platform::LauncherBadge> AppBadge::on_exit() {
  // Nothing is sent when nothing was ever told, or when the last update showed neither a count nor
  // urgency.
  if (!told_ || (!told_->count_visible && !told_->urgent)) return std::nullopt;
  return tell(launcher_badge({.kind = BadgeRequest::Kind::kClear}, app_uri_));
}

std::optional<platform::LauncherBadge> AppBadge::tell(platform::LauncherBadge badge) {
  // An empty told_ never equals a badge, so the first request always goes out. A repeat is
  // dropped: a second "seal 3" returns nullopt.
  if (told_ == badge) return std::nullopt;
  told_ = badge;
  return badge;
}

}  // namespace morva::webview
