#include "platform/gtk/appearance.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

void set_dark(bool dark) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
               nullptr);
}

// Light or dark: a desktop publishes its choice through the settings portal; GTK 4.8 does not
// read it by itself, and WebKit's prefers-color-scheme follows GTK's dark-theme preference.
void apply_color_scheme(OwnedVariant value) {
  while (value != nullptr && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
    value.reset(g_variant_get_variant(value.get()));
  }
  if (value != nullptr && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
    // 0: no preference, 1: prefer dark, 2: prefer light.
    set_dark(g_variant_get_uint32(value.get()) == 1);
  }
}

void on_portal_reply(GObject* source, GAsyncResult* result, gpointer) {
  const OwnedVariant reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  if (reply == nullptr) return;  // no portal: keep GTK's own default
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  apply_color_scheme(OwnedVariant(value));
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer) {
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  OwnedVariant owned(value);
  if (g_strcmp0(key, "color-scheme") == 0) apply_color_scheme(std::move(owned));
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
  const Owned<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
  if (!bus) return;  // no session bus: keep GTK's own default
  g_dbus_connection_call(
      bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_portal_reply, nullptr);
  // Changes are heard for the life of the process: the subscription, which holds the connection
  // open, is never given up.
  static auto* changes = new BusSubscription();
  *changes = BusSubscription(
      bus.get(),
      g_dbus_connection_signal_subscribe(
          bus.get(), "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings",
          "SettingChanged", "/org/freedesktop/portal/desktop", "org.freedesktop.appearance",
          G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr));
}

}  // namespace

void apply_theme(const std::optional<Theme>& theme) {
  static bool following = false;
  if (theme) {
    set_dark(*theme == Theme::kDark);
  } else if (!following) {
    following = true;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
  }
}

}  // namespace morva::platform::gtk
