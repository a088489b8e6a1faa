#pragma once

// The app badge: the count (or the mark without a number) that the chat shows on the app's
// launcher entry through navigator.setAppBadge. It has a narrow channel of its own, apart from
// the command bridge, which takes only a count, the mark or "clear", and only from the chat's
// pages and Morva's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace morva::webview {

// The run's secrets for the badge channel, one for each origin whose pages may set the badge,
// drawn at start-up. The badge script holds both in its closure and puts on a message the one
// of the origin its own document is of, only while it is: a document that is leaving may still
// post while the next one commits, so only the script of the posting document itself can say
// where a message comes from.
struct BadgeSeals {
  std::string private_origin;  // Morva's own pages
  std::string chat_origin;     // the hosted chat's pages
};

// The words of the badge channel besides a count.
inline constexpr std::string_view kBadgeClearWord = "clear";
inline constexpr std::string_view kBadgeFlagWord = "flag";
// The largest count a page may set: the largest whole number a page's number holds exactly.
inline constexpr std::int64_t kMaxBadgeCount = (std::int64_t{1} << 53) - 1;

// What a page asked the badge to show.
struct BadgeRequest {
  enum class Kind { kClear, kFlag, kCount };
  Kind kind = Kind::kClear;
  std::int64_t count = 0;  // kCount only: 1 to kMaxBadgeCount

  bool operator==(const BadgeRequest&) const = default;
};

// Reads a message of the badge channel: one of the seals, one space and a word, which is
// kBadgeClearWord, kBadgeFlagWord or a count in decimal digits (no sign, no leading zero; "0"
// clears). Nothing for anything else: a message with another seal or none, a count out of
// range, a message too long to have been read.
std::optional<BadgeRequest> read_badge_message(const platform::IpcMessage& message,
                                               const BadgeSeals& seals);

// The app's address for the launcher: "application://" and its desktop file, which is named
// after the app identifier.
std::string launcher_app_uri(std::string_view app_identifier);

// What the launcher shows for a request. A count shows as the number. The mark without a number
// shows as the entry asking for attention with no count, the nearest the launcher protocol has
// to a dot; clear shows neither.
platform::LauncherBadge launcher_badge(const BadgeRequest& request, std::string_view app_uri);

// The badge script, installed at document start in the main frame of every page:
// navigator.setAppBadge and clearAppBadge, sending on the badge channel from the chat's pages
// (the origin of `chat_url`) and Morva's own with their seals, and doing nothing from others.
std::string badge_script(const BadgeSeals& seals, std::string_view chat_url);

// The app's one badge, shared by its windows. Main thread only.
class AppBadge {
 public:
  AppBadge(std::string_view app_identifier, BadgeSeals seals);

  const BadgeSeals& seals() const { return seals_; }

  // A message on the badge channel: the update to tell the launcher, if the message is a request
  // that changes what the launcher was told last. The first request is always told, whatever it
  // asks: a run that ended without clearing may have left a badge there.
  std::optional<platform::LauncherBadge> on_message(const platform::IpcMessage& message);
  // The app is ending: the update that takes the badge off, if one is shown. A badge left behind
  // would count messages that no running app will clear.
  std::optional<platform::LauncherBadge> on_exit();

 private:
  std::optional<platform::LauncherBadge> tell(platform::LauncherBadge badge);

  std::string app_uri_;
  BadgeSeals seals_;
  std::optional<platform::LauncherBadge> told_;
};

}  // namespace morva::webview
