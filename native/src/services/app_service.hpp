#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "calls/command_table.hpp"
#include "services/shell.hpp"

namespace morva::services {

// The version of the shell itself, which pages may compare with the app's own version.
std::string_view shell_version();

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

// The app service: what the application is called (name), its version, identifier and package
// kind (bundle_type), the shell's version (morva_version), whether it has several windows, and the
// registry of page channels for application events. The commands the permission table does not
// grant (showing, hiding, theme, data stores, icon) are declined.
class AppService final : public TableService {
 public:
  explicit AppService(Shell& shell);
  std::string_view name() const override { return "app"; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }
  void on_event(const AppEvent& event) override;

  const AppListeners& listeners() const { return listeners_; }

 private:
  static std::vector<Command> commands(AppService* self);
  Answer register_listener(const PageCall& call);
  Answer remove_listener(const PageCall& call);

  Shell& shell_;
  AppListeners listeners_;
};

}  // namespace morva::services
