#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/notifications.hpp"

namespace morva::platform::gtk {

// The registry every view's notifications are kept in; the first one given stays.
void use_notification_registry(std::shared_ptr<NotificationRegistry> registry);

// Pages of these origins read Notification.permission as "granted" at once, before they ask.
void allow_notifications(WebKitWebContext* context, const std::vector<std::string>& origins);

// Shows the view's notifications on the desktop (without a registry: nothing is shown, and the page
// never knows).
void show_notifications(WebKitWebView* view);

// Takes the notifications still on show off the desktop: once the app has gone, a click on them
// could reach nothing.
void withdraw_notifications();

}  // namespace morva::platform::gtk
