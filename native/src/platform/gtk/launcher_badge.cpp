// The app badge on the desktop's launcher entry. The core decides what the entry shows; this file
// only puts it on the session bus.

#include "platform/gtk/launcher_badge.hpp"

#include <gio/gio.h>

#include <string>

#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kUpdate = "Update";

// The connection and object the updates come from, kept once the first is sent: by the time the
// badge is taken off at exit the application has left the bus, and no longer names either.
struct Sender {
  Owned<GDBusConnection> bus;
  std::string path;
};

Sender& sender() {
  static Sender* instance = new Sender;
  return *instance;
}

// The application's own connection to the session bus; nullptr without one.
GDBusConnection* session_bus() {
  auto& s = sender();
  if (s.bus) return s.bus.get();
  GApplication* app = g_application_get_default();
  if (app == nullptr) return nullptr;
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  const char* path = g_application_get_dbus_object_path(app);
  if (bus == nullptr || path == nullptr) return nullptr;
  s.bus = take_ref(bus);
  s.path = path;
  return s.bus.get();
}

}  // namespace

void show_launcher_badge(const LauncherBadge& badge) {
  GDBusConnection* bus = session_bus();
  if (bus == nullptr) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(badge.count));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(badge.count_visible));
  g_variant_builder_add(&properties, "{sv}", "urgent", g_variant_new_boolean(badge.urgent));
  // The builder's contents go into the floating tuple, which the call takes.
  g_autoptr(GError) error = nullptr;
  if (!g_dbus_connection_emit_signal(bus, nullptr, sender().path.c_str(), kInterface, kUpdate,
                                     g_variant_new("(sa{sv})", badge.app_uri.c_str(), &properties),
                                     &error)) {
    g_message("the launcher's badge was not updated: %s", error->message);
  }
}

void finish_launcher_badge() {
  if (auto& s = sender(); s.bus) g_dbus_connection_flush_sync(s.bus.get(), nullptr, nullptr);
}

}  // namespace morva::platform::gtk
