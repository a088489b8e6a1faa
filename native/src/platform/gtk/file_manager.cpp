#include "platform/gtk/file_manager.hpp"

#include <gio/gio.h>

#include <memory>

#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// Long enough for a file manager started on demand, short enough that a hung bus does not hold
// a worker for long.
constexpr int kCallTimeoutMs = 10000;

}  // namespace

std::expected<void, std::string> show_items(const std::vector<std::string>& file_uris) {
  g_autoptr(GError) error = nullptr;
  const Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (bus == nullptr)
    return std::unexpected(std::string(error ? error->message : "no session bus"));

  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& uri : file_uris) g_variant_builder_add(&uris, "s", uri.c_str());
  const OwnedVariant result(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
  if (result == nullptr) {
    return std::unexpected(std::string(error ? error->message : "the file manager did not answer"));
  }
  return {};
}

}  // namespace morva::platform::gtk
