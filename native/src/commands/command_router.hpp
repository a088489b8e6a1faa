#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "calls/page_call.hpp"
#include "calls/service.hpp"
#include "calls/service_registry.hpp"
#include "manifest/permission_table.hpp"

namespace morva {

// The program's own command table: takes a call or declines it.
using CommandHandler = std::function<Handled(PageCall&)>;

// The handler the builder holds until start-up installs the program's own.
Handled decline_every_command(PageCall& call);

// Local for pages of Morva's private scheme and host (any port); every other address, including
// one that does not parse, is remote and carries the address.
Origin classify_origin(std::string_view page_url);

// A command text cut into its parts. Service commands are "plugin:" + service + "|" + command;
// pieces after a second "|" are ignored.
struct CommandText {
  std::optional<std::string_view> service;  // absent for a program command
  std::string_view command;                 // the command part, or the whole text
};
CommandText split_command(std::string_view text);

// Decides whether a page call may run and who answers it; answers the calls nobody takes.
class CommandRouter {
 public:
  CommandRouter(std::shared_ptr<PermissionTable> permissions, ServiceRegistry& services,
                CommandHandler commands);

  // Routes one call; every call is answered exactly once through its reply channel.
  void route(PageCall call) const;
  // Routes a call the user made in Morva's own interface for a page (the context menu's "Open
  // Link in Browser"). The page's grants are looked up as for a call of its own, and so are the
  // scopes they carry, and a deny entry for the command still refuses it; but the page needs no
  // grant: the user, not the page, chose it.
  void route_user_choice(PageCall call) const;

 private:
  void dispatch(PageCall call, bool user_choice) const;

  std::shared_ptr<PermissionTable> permissions_;
  ServiceRegistry& services_;
  CommandHandler commands_;
};

}  // namespace morva
