// Desktop notifications: a page's notification is shown through the desktop's notification
// service (org.freedesktop.Notifications on the session bus, which every Linux desktop runs or
// forwards), a click on it brings the window to the front and reaches the page, and closing it on
// either side closes it on the other. The core's registry decides what is shown and which desktop
// notification stands for which of the page's; this file only carries the messages.

#include "platform/gtk/notifications.hpp"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/guard.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The action a service reports when the notification itself is clicked.
constexpr const char* kDefaultAction = "default";

void on_page_closed(WebKitNotification* notification, gpointer);

// A page's notification the desktop may still report on: the engine's object, which delivers
// clicks and closes to the page, and the view that showed it, whose window a click presents.
struct ShownNotification {
  ShownNotification(WebKitNotification* shown, GtkWidget* shown_in)
      : notification(take_ref(shown)),
        closed_handler(connect<on_page_closed>(shown, "closed")),
        view(shown_in) {}
  ~ShownNotification() { g_signal_handler_disconnect(notification.get(), closed_handler); }
  ShownNotification(const ShownNotification&) = delete;
  ShownNotification& operator=(const ShownNotification&) = delete;

  Owned<WebKitNotification> notification;
  gulong closed_handler;
  WeakRef<GtkWidget> view;
};

struct DesktopNotifications {
  std::shared_ptr<NotificationRegistry> registry;
  std::map<std::uint64_t, std::unique_ptr<ShownNotification>> live;
  Owned<GDBusConnection> bus;  // the application's own connection, once asked for
  // The service's signals (closed, clicked, activation tokens), heard from the first call on.
  BusSubscription service_signals;
  // The desktop's leave to take the focus, which it sends just before reporting a click, by
  // desktop id: without it a desktop may only mark the window as wanting attention.
  std::map<std::uint32_t, std::string> activation_tokens;
  bool reported_missing = false;
};

DesktopNotifications& desktop_notifications() {
  static DesktopNotifications* instance = new DesktopNotifications;
  return *instance;
}

// One line for the run: without a service there is nothing to show notifications on, and the
// pages carry on as if they had been shown.
void report_missing(const char* why) {
  auto& n = desktop_notifications();
  if (n.reported_missing) return;
  n.reported_missing = true;
  g_message("desktop notifications are not shown: %s", why);
}

void forget(std::uint64_t page_id) {
  auto& n = desktop_notifications();
  const auto it = n.live.find(page_id);
  if (it == n.live.end()) return;
  n.live.erase(it);
}

void withdraw(std::uint32_t desktop_id) {
  auto& n = desktop_notifications();
  if (!n.bus) return;
  g_dbus_connection_call(n.bus.get(), kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", desktop_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, nullptr, nullptr);
}

void on_service_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                       GVariant* parameters, gpointer) {
  guarded("a desktop notification's signal", [&] {
    auto& n = desktop_notifications();
    if (g_strcmp0(signal, "ActivationToken") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 desktop_id = 0;
      const char* token = nullptr;
      g_variant_get(parameters, "(u&s)", &desktop_id, &token);
      if (n.registry->clicked(desktop_id)) n.activation_tokens[desktop_id] = token;
    } else if (g_strcmp0(signal, "ActionInvoked") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 desktop_id = 0;
      const char* action = nullptr;
      g_variant_get(parameters, "(u&s)", &desktop_id, &action);
      const auto token = n.activation_tokens.extract(desktop_id);
      if (g_strcmp0(action, kDefaultAction) != 0) return;
      const auto page_id = n.registry->clicked(desktop_id);
      const auto it = page_id ? n.live.find(*page_id) : n.live.end();
      if (it == n.live.end()) return;
      if (const auto view = it->second->view.get()) {
        if (GtkRoot* root = gtk_widget_get_root(view.get());
            root != nullptr && GTK_IS_WINDOW(root)) {
          if (!token.empty()) gtk_window_set_startup_id(GTK_WINDOW(root), token.mapped().c_str());
          gtk_window_present(GTK_WINDOW(root));
        }
      }
      webkit_notification_clicked(it->second->notification.get());
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 desktop_id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &desktop_id, &reason);
      n.activation_tokens.erase(desktop_id);
      const auto page_id = n.registry->closed_by_desktop(desktop_id);
      const auto it = page_id ? n.live.find(*page_id) : n.live.end();
      if (it == n.live.end()) return;
      // Closed on the desktop: the page hears of it, and its own close is not sent back.
      const auto notification = take_ref(it->second->notification.get());
      forget(*page_id);
      webkit_notification_close(notification.get());
    }
  });
}

// The session bus the application registered on; nullptr without one.
GDBusConnection* session_bus() {
  auto& n = desktop_notifications();
  if (n.bus) return n.bus.get();
  GApplication* app = g_application_get_default();
  GDBusConnection* bus = app != nullptr ? g_application_get_dbus_connection(app) : nullptr;
  if (bus == nullptr) return nullptr;
  n.bus = take_ref(bus);
  n.service_signals =
      BusSubscription(bus, g_dbus_connection_signal_subscribe(
                               bus, kService, kInterface, nullptr, kPath, nullptr,
                               G_DBUS_SIGNAL_FLAGS_NONE, on_service_signal, nullptr, nullptr));
  return n.bus.get();
}

// What a call in flight carries: the page notification and, once the service's capabilities are
// known, what to show for it.
struct Pending {
  std::uint64_t page_id;
  DesktopNotification content;
};

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  g_autoptr(GError) error = nullptr;
  const OwnedVariant reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
  guarded("a desktop notification shown", [&] {
    auto& n = desktop_notifications();
    if (reply == nullptr) {
      report_missing(error->message);
      n.registry->failed(pending->page_id);
      forget(pending->page_id);
      return;
    }
    guint32 desktop_id = 0;
    g_variant_get(reply.get(), "(u)", &desktop_id);
    if (auto unwanted = n.registry->shown(pending->page_id, desktop_id)) {
      withdraw(*unwanted);
      forget(pending->page_id);
    }
  });
}

// The call owns `pending` until on_notified.
void notify(GDBusConnection* bus, std::unique_ptr<Pending> pending, bool body_markup) {
  const DesktopNotification& c = pending->content;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(c.desktop_entry.c_str()));
  const std::string& body = body_markup ? c.body_markup : c.body;
  g_dbus_connection_call(
      bus, kService, kPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", c.app_name.c_str(), c.replaces, c.app_icon.c_str(),
                    c.summary.c_str(), body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, pending.release());
}

// The service's capabilities are asked for every notification, so that a service started or
// replaced while Morva runs is met as it is.
void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  g_autoptr(GError) error = nullptr;
  const OwnedVariant reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
  guarded("a desktop notification service's answer", [&] {
    if (reply == nullptr) {
      report_missing(error->message);
      desktop_notifications().registry->failed(pending->page_id);
      forget(pending->page_id);
      return;
    }
    bool markup = false;
    g_autoptr(GVariantIter) iter = nullptr;
    g_variant_get(reply.get(), "(as)", &iter);
    const char* capability = nullptr;
    while (g_variant_iter_next(iter, "&s", &capability))
      markup = markup || g_strcmp0(capability, "body-markup") == 0;
    notify(G_DBUS_CONNECTION(source), std::move(pending), markup);
  });
}

void on_page_closed(WebKitNotification* notification, gpointer) {
  guarded("a page closing its notification", [&] {
    const std::uint64_t page_id = webkit_notification_get_id(notification);
    if (auto desktop_id = desktop_notifications().registry->closed_by_page(page_id))
      withdraw(*desktop_id);
    forget(page_id);
  });
}

gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer) {
  guarded("a page's notification", [&] {
    auto& n = desktop_notifications();
    if (!n.registry) return;
    const GtkPage* page = page_of(view);
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    const char* tag = webkit_notification_get_tag(notification);
    const PageNotification shown{
        .id = webkit_notification_get_id(notification),
        .title = title != nullptr ? title : "",
        .body = body != nullptr ? body : "",
        .tag = tag != nullptr ? tag : "",
        .origin = page != nullptr ? page->committed_origin() : "null",
    };
    GDBusConnection* bus = session_bus();
    if (bus == nullptr) {
      report_missing("there is no session bus");
      return;
    }
    auto show = n.registry->show(shown);
    for (const std::uint64_t done : show.dropped) forget(done);
    forget(shown.id);
    n.live[shown.id] = std::make_unique<ShownNotification>(notification, GTK_WIDGET(view));
    g_dbus_connection_call(
        bus, kService, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities,
        std::make_unique<Pending>(Pending{shown.id, std::move(show.content)}).release());
  });
  // Handled here in every case: the engine's own handling would show it a second time.
  return TRUE;
}

}  // namespace

void use_notification_registry(std::shared_ptr<NotificationRegistry> registry) {
  if (!desktop_notifications().registry) desktop_notifications().registry = std::move(registry);
}

void allow_notifications(WebKitWebContext* context, const std::vector<std::string>& origins) {
  GList* allowed = nullptr;
  for (const auto& origin : origins) {
    allowed = g_list_append(allowed, webkit_security_origin_new_for_uri(origin.c_str()));
  }
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void show_notifications(WebKitWebView* view) {
  connect<on_show_notification>(view, "show-notification");
}

void withdraw_notifications() {
  auto& n = desktop_notifications();
  if (!n.registry || !n.bus) return;
  for (const std::uint32_t desktop_id : n.registry->showing()) withdraw(desktop_id);
  g_dbus_connection_flush_sync(n.bus.get(), nullptr, nullptr);
}

}  // namespace morva::platform::gtk
