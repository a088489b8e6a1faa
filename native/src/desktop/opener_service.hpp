#pragma once

#include <functional>
#include <memory>

#include "calls/command_table.hpp"
#include "manifest/open_scope.hpp"
#include "platform/launcher.hpp"

namespace morva::desktop {

// The link-opening service: open_url, open_path and reveal_item_in_dir, each checked against the
// scope its call carries and run as a task of its own so the main loop never waits on a launch.
// With link interception on, every page gets the link-click script.
class OpenerService final : public TableService {
 public:
  using Spawn = Worker::Spawn;

  // `spawn` runs a command's body; the shared worker pool unless a test says otherwise.
  OpenerService(std::shared_ptr<platform::Launcher> launcher, bool intercept_links,
                Spawn spawn = {});

  std::string_view name() const override { return "opener"; }
  void attach_permissions(std::shared_ptr<const PermissionTable> table) override {
    permissions_ = std::move(table);
  }
  // Reads `requireLiteralLeadingDot` (a boolean, true when absent) from the settings entry.
  std::expected<void, std::string> initialize(const nlohmann::json& settings) override;
  std::string page_script() const override;
  // `opener` on the public API object: openUrl, openPath and revealItemInDir.
  std::string api_script() const override;

  bool require_literal_leading_dot() const { return require_literal_leading_dot_; }

 private:
  Answer open_url(const PageCall& call) const;
  Answer open_path(const PageCall& call) const;
  Answer reveal_item_in_dir(const PageCall& call) const;
  // The call's command scope followed by the opener's namespace scope.
  std::expected<ScopeEntries<OpenScopeEntry>, std::string> scope_for(const PageCall& call) const;
  Answer open_target(const std::string& target, const std::optional<std::string>& with) const;

  std::shared_ptr<platform::Launcher> launcher_;
  bool intercept_links_;
  std::shared_ptr<const PermissionTable> permissions_;
  bool require_literal_leading_dot_ = true;
};

}  // namespace morva::desktop
