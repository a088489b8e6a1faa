/*
 * Watches the default network monitor and calls `on_back` only when the network goes from
 * unavailable to available. The constructor records the starting state, so starting online fires
 * nothing. The destructor disconnects the handler, which holds `this`.
 */
#include "platform/gtk/network_watch.hpp"

#include <utility>

#include "base/guard.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {

NetworkWatch::NetworkWatch(std::function<void()> on_back)
    : monitor_(take_ref(g_network_monitor_get_default())), on_back_(std::move(on_back)) {
  available_ = g_network_monitor_get_network_available(monitor_.get());
  handler_ = connect<on_changed>(monitor_.get(), "network-changed", this);
}

NetworkWatch::~NetworkWatch() { g_signal_handler_disconnect(monitor_.get(), handler_); }

void NetworkWatch::on_changed(GNetworkMonitor*, gboolean available, NetworkWatch* self) {
  // After false then true, it fires; after true then true, it does not.
  const bool came_back = available && !self->available_;
  self->available_ = available;
  if (came_back) guarded("the network coming back", [&] { self->on_back_(); });
}

}  // namespace morva::platform::gtk
