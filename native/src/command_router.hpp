#pragma once

#include <functional>
#include <memory>

#include "manifest/permission_table.hpp"
#include "shell/page_call.hpp"
#include "shell/service.hpp"
#include "shell/service_registry.hpp"

namespace morva {

// The program's own command table: takes a call or declines it.
using CommandHandler = std::function<Handled(PageCall&)>;

// The handler the builder holds until start-up installs the program's own.
Handled decline_every_command(PageCall& call);

// Decides whether a page call may run and who answers it; answers the calls nobody takes.
class CommandRouter {
 public:
  CommandRouter(std::shared_ptr<PermissionTable> permissions, ServiceRegistry& services,
                CommandHandler commands);

  // Routes one call; every call is answered exactly once through its reply channel.
  void route(PageCall call) const;

 private:
  std::shared_ptr<PermissionTable> permissions_;
  ServiceRegistry& services_;
  CommandHandler commands_;
};

}  // namespace morva
