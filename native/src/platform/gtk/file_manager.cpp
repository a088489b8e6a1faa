#include "platform/gtk/file_manager.hpp"

#include <gio/gio.h>

#include <memory>

namespace morva::platform::gtk {
namespace {

// Long enough for a file manager started on demand, short enough that a hung bus does not hold
// a worker for long.
constexpr int kCallTimeoutMs = 10000;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

}  // namespace

std::expected<void, std::string> show_items(const std::vector<std::string>& file_uris) {
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  if (bus == nullptr) {
    ErrorPtr error(raw);
    return std::unexpected(std::string(error ? error->message : "no session bus"));
  }

  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& uri : file_uris) g_variant_builder_add(&uris, "s", uri.c_str());
  GVariant* result = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
  g_object_unref(bus);
  if (result == nullptr) {
    ErrorPtr error(raw);
    return std::unexpected(std::string(error ? error->message : "the file manager did not answer"));
  }
  g_variant_unref(result);
  return {};
}

}  // namespace morva::platform::gtk
