#pragma once

#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "calls/events.hpp"
#include "calls/page_call.hpp"
#include "manifest/permission_table.hpp"

namespace morva {

enum class Handled { kYes, kNo };

// A named provider of page commands ("plugin:" + name + "|" + command).
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // The permission table whose scopes come with the calls the service takes. Given once, before
  // initialize.
  virtual void attach_permissions(std::shared_ptr<const PermissionTable>) {}
  // Reads the service's settings entry (null when there is none). Runs once.
  virtual std::expected<void, std::string> initialize(const nlohmann::json& settings) = 0;
  // Takes a call whose command has been cut down to the command part. kNo means the service does
  // not know the command and has not touched the reply channel.
  virtual Handled handle(PageCall& call) = 0;
  virtual void on_event(const AppEvent&) {}
  // Asked before a page navigates to an absolute address; false cancels the navigation.
  virtual bool allows_navigation(std::string_view /*url*/) { return true; }
  // Script installed into every page at document start (empty for none).
  virtual std::string page_script() const { return {}; }
  // Addition to the public API object, installed after it (empty for none).
  virtual std::string api_script() const { return {}; }
};

// A service that knows no command yet; its name and place in the registry still count.
class DecliningService final : public Service {
 public:
  explicit DecliningService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }
  Handled handle(PageCall&) override { return Handled::kNo; }

 private:
  std::string name_;
};

}  // namespace morva
