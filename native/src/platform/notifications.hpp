#pragma once

// Desktop notifications as the seam sees them: what a page shows, what the desktop's
// notification service is asked to show, and the core's registry that ties the two together. The
// backend carries messages between the engine and the service and asks the registry at every step.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morva::platform {

// A notification a page shows. `id` is the engine's, unique for the run.
struct PageNotification {
  std::uint64_t id = 0;
  std::string title;
  std::string body;
  std::string tag;
  std::string origin;  // the showing page's origin, scheme://host[:port]
};

// What the desktop's notification service is asked to show.
struct DesktopNotification {
  std::string app_name;
  std::string app_icon;       // an icon name of the desktop's theme
  std::string desktop_entry;  // the application's desktop file name without ".desktop"
  std::string summary;
  std::string body;         // for a service that shows bodies as plain text
  std::string body_markup;  // the same text for a service that reads markup in bodies
  // The desktop notification this one takes the place of; 0 for none.
  std::uint32_t replaces = 0;

  bool operator==(const DesktopNotification&) const = default;
};

// The core's record of which page notification each desktop notification stands for. Main thread
// only. Desktop ids are the service's; 0 is never one.
class NotificationRegistry {
 public:
  struct Show {
    DesktopNotification content;
    // Page notifications the registry is done with: one of the same origin and tag that this one
    // takes the place of, or the oldest when the registry is full. No click or close reaches them
    // any more.
    std::vector<std::uint64_t> dropped;
  };

  virtual ~NotificationRegistry() = default;
  // A page shows `notification`; what the service is asked to show.
  virtual Show show(const PageNotification& notification) = 0;
  // The service showed a page notification under `desktop_id`. Returns the id again when the page
  // no longer wants it (it was closed or replaced meanwhile): withdraw it.
  virtual std::optional<std::uint32_t> shown(std::uint64_t page_id, std::uint32_t desktop_id) = 0;
  // Showing failed (no service answered); the notification is forgotten.
  virtual void failed(std::uint64_t page_id) = 0;
  // The page closed its notification: the desktop id to withdraw, if it is known yet.
  virtual std::optional<std::uint32_t> closed_by_page(std::uint64_t page_id) = 0;
  // The user clicked a desktop notification: the page notification to deliver the click to.
  virtual std::optional<std::uint64_t> clicked(std::uint32_t desktop_id) const = 0;
  // The desktop closed one (dismissed, expired or withdrawn): the page notification it stood
  // for, now forgotten.
  virtual std::optional<std::uint64_t> closed_by_desktop(std::uint32_t desktop_id) = 0;
  // The desktop ids on show, in the order they were shown.
  virtual std::vector<std::uint32_t> showing() const = 0;
};

}  // namespace morva::platform
