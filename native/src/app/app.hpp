#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/builder.hpp"
#include "app/chat_reconnect.hpp"
#include "bridge/bridge.hpp"
#include "calls/resource_table.hpp"
#include "calls/service_registry.hpp"
#include "commands/command_router.hpp"
#include "manifest/app_manifest.hpp"
#include "platform/notifications.hpp"
#include "platform/platform.hpp"
#include "services/builtin_services.hpp"
#include "services/shell.hpp"
#include "webview/badge.hpp"

namespace morva {

// The running application: registries, the router and the bridge, and the answers to the event
// loop's events. Owns the manifest for the rest of the process.
class App final : public platform::EventSink, public services::Shell {
 public:
  using FatalHandler = std::function<void(std::string_view)>;

  // Builds the shell from the builder and the manifest (start-up step 5). The error is the
  // diagnostic that follows "error while running ... application: ".
  static std::expected<std::unique_ptr<App>, std::string> build(AppBuilder builder,
                                                                AppManifest manifest,
                                                                platform::Platform& platform);

  // Creates every window marked for creation, in list order; stops at the first failure.
  std::expected<void, std::string> create_windows();

  // platform::EventSink
  void on_ready() override;
  bool on_close_requested(const std::string& window_label) override;
  void on_window_destroyed(const std::string& window_label) override;
  void on_exit() override;
  void on_network_available() override;
  void on_request_without_page(platform::Scheme scheme, platform::SchemeRequest request,
                               std::shared_ptr<platform::Responder> responder) override;

  // Fatal errors inside loop callbacks go here; `fatal` unless a test swaps it.
  void set_fatal_handler(FatalHandler handler) { fatal_ = std::move(handler); }

  ServiceRegistry& services() { return services_; }
  const CommandRouter& router() const { return *router_; }
  ResourceTable& resources() { return app_resources_; }

  // services::Shell
  const AppManifest& manifest() const override { return manifest_; }
  platform::Platform& platform() override { return platform_; }
  std::vector<std::string> window_labels() const override;
  std::shared_ptr<platform::Page> find_page(const std::string& label) const override;
  ResourceTable& app_resources() override { return app_resources_; }
  std::shared_ptr<ResourceTable> window_resources(const std::string& label) const override;
  std::shared_ptr<ResourceTable> page_resources(const std::string& label) const override;
  void set_close_guard(CloseGuard guard) override { close_guard_ = std::move(guard); }
  void close_window(const std::string& label) override;
  bool cleaned_up() const { return cleaned_up_; }

  // After the web content process of a page ended: reloads the page of that window, or says in
  // the log why it could not.
  void reload_after_process_end(const std::string& window_label, const std::string& webview_label);

 private:
  // A window or a page: each window has its one page, and each keeps its own resource table.
  struct ViewRecord {
    std::shared_ptr<platform::Page> page;
    std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
  };

  App(AppBuilder builder, AppManifest manifest, platform::Platform& platform);
  std::expected<void, std::string> register_builtin_services();
  std::expected<void, std::string> create_window(const WindowSettings& settings);
  // The page's hooks (page_hooks.cpp).
  platform::PageHooks page_hooks(const WindowSettings& settings, const std::string& origin);
  void add_web_view_answers(platform::PageHooks& hooks, const std::string& label);
  void add_reconnect(platform::PageHooks& hooks, const std::string& label);
  void add_badge(platform::PageHooks& hooks);
  // The user chose "Open Link in Browser" on a link of the document at `page_url` in the page
  // `label`.
  void open_in_browser(const std::string& label, const std::string& link,
                       const std::string& page_url);
  std::vector<std::string> trusted_origins() const;
  // Hands `event` to every service, in the order they were registered.
  void tell_services(const AppEvent& event);
  void clean_up();

  // Members are destroyed in the reverse of their declaration order. The state comes first and
  // the parts that call into it (the services, through the Shell; the router; the bridge) last,
  // so that all a part may call is still there while it goes: a service's destructor may call
  // back, as the event service's does to drop its close guard. New state goes above `services_`.
  AppManifest manifest_;
  platform::Platform& platform_;
  std::string transport_script_;
  FatalHandler fatal_;

  mutable std::mutex windows_mutex_;
  std::map<std::string, ViewRecord> windows_;
  mutable std::mutex pages_mutex_;
  std::map<std::string, ViewRecord> pages_;
  ResourceTable app_resources_;
  // The pages' desktop notifications, one registry for every window.
  std::shared_ptr<platform::NotificationRegistry> notifications_;
  // The badge on the app's launcher entry, which every page may ask to change (main thread only),
  // and the script that gives pages the calls for it.
  webview::AppBadge badge_;
  std::string badge_script_;
  // Per window: trying the move to the chat page again while it fails (main thread only).
  ChatReconnect reconnect_;
  bool exit_requested_ = false;
  bool cleaned_up_ = false;
  // Asked whether a page holds a window's close back (main thread only).
  CloseGuard close_guard_;

  // The parts that call into the state above, each before the ones it calls.
  ServiceRegistry services_;
  std::size_t builder_service_count_ = 0;
  std::unique_ptr<CommandRouter> router_;
  std::unique_ptr<bridge::Bridge> bridge_;
};

}  // namespace morva
