#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calls/resource_table.hpp"
#include "manifest/app_manifest.hpp"
#include "platform/platform.hpp"

namespace morva::services {

// What the running application offers its built-in services: the manifest, the platform, the
// registries of windows and pages, and the resource tables. The application implements it; the
// services hold a reference for their whole life, which ends before the application's.
class Shell {
 public:
  virtual ~Shell() = default;

  virtual const AppManifest& manifest() const = 0;
  virtual platform::Platform& platform() = 0;

  virtual std::vector<std::string> window_labels() const = 0;
  // Null when no page of that label is open.
  virtual std::shared_ptr<platform::Page> find_page(const std::string& label) const = 0;

  virtual ResourceTable& app_resources() = 0;
  // Null when the window or page is gone. Shared so that a table stays valid for its user after
  // its window or page has gone.
  virtual std::shared_ptr<ResourceTable> window_resources(const std::string& label) const = 0;
  virtual std::shared_ptr<ResourceTable> page_resources(const std::string& label) const = 0;

  // ---- Close requests a page holds back (the event service) ----
  // Asked on the main thread each time the user asks to close a window; true keeps the window
  // open for now. One guard at a time; an empty one lets every close go ahead. The application
  // implements both of these; the defaults only serve shells that have no windows.
  using CloseGuard = std::function<bool(const std::string& window_label)>;
  virtual void set_close_guard(CloseGuard guard) { (void)guard; }
  // Closes the window without asking the guard again: its page let the held-back close go ahead.
  virtual void close_window(const std::string& label) { (void)label; }
};

}  // namespace morva::services
