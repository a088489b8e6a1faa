#pragma once

#include <gio/gio.h>

#include <functional>

#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {

// Tells when the network comes back after it was gone, so that a page can reconnect at once
// rather than at its next retry. Stops telling when it goes.
class NetworkWatch {
 public:
  explicit NetworkWatch(std::function<void()> on_back);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  static void on_changed(GNetworkMonitor*, gboolean available, NetworkWatch* self);

  Owned<GNetworkMonitor> monitor_;
  std::function<void()> on_back_;
  bool available_ = true;
  gulong handler_ = 0;
};

}  // namespace morva::platform::gtk
