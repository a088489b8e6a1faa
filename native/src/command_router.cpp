/*
 * Offers each page call to the program's own command handler and, when the handler is empty or
 * declines, fails the call with a "not found" text.
 */
#include "command_router.hpp"

namespace morva {

Handled decline_every_command(PageCall&) { return Handled::kNo; }

CommandRouter::CommandRouter(std::shared_ptr<PermissionTable> permissions,
                             ServiceRegistry& services, CommandHandler commands)
    : permissions_(std::move(permissions)), services_(services), commands_(std::move(commands)) {}

void CommandRouter::route(PageCall call) const {
  if (commands_ && commands_(call) == Handled::kYes) return;
  call.reply->fail("Command " + call.command + " not found");
}

}  // namespace morva
