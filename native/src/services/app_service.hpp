#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "calls/service.hpp"
#include "services/shell.hpp"

namespace morva::services {

// The version of the shell itself, which pages may compare with the app's own version.
std::string_view shell_version();

// The value a question about the application is answered with, or nullopt when `command` is not
// one of the questions: name, version, identifier, bundle_type, morva_version and
// supports_multiple_windows.
std::optional<nlohmann::json> app_fact(std::string_view command, const AppManifest& manifest);

// Page channels registered for the application's own events, by event name. Nothing on the
// Linux desktop raises such an event today; the registrations are kept, per page, until they are
// removed or their page loads another document or closes.
class AppListeners {
 public:
  struct Entry {
    std::string page_label;
    std::uint32_t channel_id = 0;
    auto operator<=>(const Entry&) const = default;
  };
  void add(const std::string& event, Entry entry);
  // Whether there was such a registration.
  bool remove(const std::string& event, const Entry& entry);
  void drop_page(const std::string& page_label);
  std::set<Entry> of(const std::string& event) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<Entry>> by_event_;
};

// The channel id a page sent for a channel argument ("__CHANNEL__:" + id).
std::expected<std::uint32_t, std::string> channel_id(const nlohmann::json& value);

// The app service: what the application is called, its version, identifier and package kind,
// and the registry of page channels for application events. The commands the permission table
// does not grant (showing, hiding, theme, data stores, icon) are declined.
class AppService final : public Service {
 public:
  explicit AppService(Shell& shell) : shell_(shell) {}
  std::string_view name() const override { return "app"; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }
  Handled handle(PageCall& call) override;
  void on_event(const AppEvent& event) override;

  const AppListeners& listeners() const { return listeners_; }

 private:
  std::expected<nlohmann::json, std::string> register_listener(const PageCall& call);
  std::expected<nlohmann::json, std::string> remove_listener(const PageCall& call);

  Shell& shell_;
  AppListeners listeners_;
};

}  // namespace morva::services
