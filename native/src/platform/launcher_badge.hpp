#pragma once

// The badge on the app's entry in the desktop's launcher (a dock, a task bar), as the seam sees
// it: what the launcher entry protocol carries, and the bound on what a page may post on the
// badge channel.

#include <cstddef>
#include <cstdint>
#include <string>

namespace morva::platform {

// The name of the badge channel's script message handler: pages post to
// window.webkit.messageHandlers.appBadge.
inline constexpr const char* kBadgeHandler = "appBadge";

// The most a message on the badge channel may hold (UTF-16 code units, as the page's string has
// them): a seal and a number fit many times over. Longer ones are refused unread.
inline constexpr std::size_t kMaxBadgeMessageLength = 128;

// What the launcher is told about the app's entry: one update of the launcher entry protocol.
struct LauncherBadge {
  // "application://" and the app's desktop file name, by which docks find the entry.
  std::string app_uri;
  std::int64_t count = 0;
  bool count_visible = false;
  // Asks for the user's attention without a number.
  bool urgent = false;

  bool operator==(const LauncherBadge&) const = default;
};

}  // namespace morva::platform
