#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "bridge/invoke_key.hpp"
#include "calls/service_registry.hpp"
#include "commands/command_router.hpp"
#include "webview/badge.hpp"

namespace morva {

// What start-up fills before the shell exists.
class AppBuilder {
 public:
  // Draws the run's invoke key, the seal of the private origin's pages and the badge channel's
  // seals from `random`, and renders the transport script with the first two.
  static std::expected<AppBuilder, std::string> create(const RandomSource& random);

  void register_service(std::unique_ptr<Service> service) {
    add_replacing(services_, std::move(service));
  }
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

  const std::string& invoke_key() const { return invoke_key_; }
  const std::string& local_seal() const { return local_seal_; }
  const webview::BadgeSeals& badge_seals() const { return badge_seals_; }
  const std::string& transport_script() const { return transport_script_; }
  const std::vector<std::unique_ptr<Service>>& services() const { return services_; }
  std::vector<std::unique_ptr<Service>> take_services() { return std::move(services_); }
  const CommandHandler& command_handler() const { return command_handler_; }

 private:
  AppBuilder() = default;

  std::string invoke_key_;
  std::string local_seal_;
  webview::BadgeSeals badge_seals_;
  std::string transport_script_;
  std::vector<std::unique_ptr<Service>> services_;
  CommandHandler command_handler_ = decline_every_command;
};

}  // namespace morva
