#pragma once

// Desktop notifications shown for pages: what the desktop is asked to show for a page's
// notification, and the registry that ties each desktop notification to the page's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notifications.hpp"

namespace morva::webview {

// How the app presents itself in the desktop's notification list.
struct NotificationStyle {
  std::string app_name;        // "Morva"
  std::string app_identifier;  // its icon name and desktop file name
};

// The most characters of a page's title and body that reach the desktop.
inline constexpr std::size_t kMaxSummaryChars = 200;
inline constexpr std::size_t kMaxBodyChars = 2000;

// What the desktop shows for a page's notification: the page's title as the summary (the app's
// name when it has none) on one line, its body with its line breaks, both trimmed, cut to their
// lengths and made valid UTF-8, named after the app and with the app's icon. The body also comes
// escaped for services that read markup, so that a "<3" in a chat message stays text.
platform::DesktopNotification desktop_notification(const platform::PageNotification& notification,
                                                   const NotificationStyle& style);

// The registry kept for all of the app's pages. A new notification with the tag of one still on
// show from the same origin takes its place on the desktop, as the page's API promises.
class PageNotificationRegistry final : public platform::NotificationRegistry {
 public:
  // Beyond this many, the oldest entries are forgotten (their desktop notifications stay but no
  // longer answer clicks), so a page that never closes its notifications cannot grow the registry.
  static constexpr std::size_t kMaxEntries = 256;

  explicit PageNotificationRegistry(NotificationStyle style) : style_(std::move(style)) {}

  Show show(const platform::PageNotification& notification) override;
  std::optional<std::uint32_t> shown(std::uint64_t page_id, std::uint32_t desktop_id) override;
  void failed(std::uint64_t page_id) override;
  std::optional<std::uint32_t> closed_by_page(std::uint64_t page_id) override;
  std::optional<std::uint64_t> clicked(std::uint32_t desktop_id) const override;
  std::optional<std::uint64_t> closed_by_desktop(std::uint32_t desktop_id) override;
  std::vector<std::uint32_t> showing() const override;

 private:
  struct Entry {
    std::uint64_t page_id;
    std::string origin;
    std::string tag;
    std::uint32_t desktop_id = 0;  // 0 until the service has answered
    bool wanted = true;            // false once the page closed it before the answer came
  };
  std::vector<Entry>::iterator by_page(std::uint64_t page_id);

  NotificationStyle style_;
  std::vector<Entry> entries_;  // oldest first
};

}  // namespace morva::webview
