/*
 * Decides whether each page call may run, then hands it to a named service or to the program's
 * command handler. When nobody takes the call, it answers through the call's reply channel. Grants
 * are looked up for the whole command text, and texts with the "plugin:" prefix are split into a
 * service and a command. The rule for letting a call through depends on whether it is a user
 * choice, a service command or a program command.
 */
#include "commands/command_router.hpp"

#include "base/bytes.hpp"
#include "base/names.hpp"
#include "base/url.hpp"

namespace morva {
namespace {

constexpr std::string_view kServicePrefix = "plugin:";

std::string not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace

Handled decline_every_command(PageCall&) { return Handled::kNo; }

Origin classify_origin(std::string_view page_url) {
  return is_private_origin(page_url) ? Origin::local() : Origin::remote(std::string(page_url));
}

CommandText split_command(std::string_view text) {
  // Without the prefix the whole text is a program command, so "greet" gives no service and
  // command "greet". "plugin:opener|open_url|x" gives service "opener" and command "open_url".
  // "plugin:opener" with no bar gives service "opener" and an empty command.
  if (!text.starts_with(kServicePrefix)) return {std::nullopt, text};
  std::string_view rest = text.substr(kServicePrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return {rest, {}};
  std::string_view command = rest.substr(bar + 1);
  command = command.substr(0, command.find('|'));
  return {rest.substr(0, bar), command};
}

CommandRouter::CommandRouter(std::shared_ptr<PermissionTable> permissions,
                             ServiceRegistry& services, CommandHandler commands)
    : permissions_(std::move(permissions)), services_(services), commands_(std::move(commands)) {}

void CommandRouter::route(PageCall call) const { dispatch(std::move(call), false); }

void CommandRouter::route_user_choice(PageCall call) const { dispatch(std::move(call), true); }

void CommandRouter::dispatch(PageCall call, bool user_choice) const {
  const Origin origin = classify_origin(call.url);
  auto grants = permissions_->lookup(call.command, call.window_label, call.webview_label, origin);
  const CommandText text = split_command(call.command);

  bool passes = grants.has_value();
  // A user choice ignores whether grants were found; only an entry for the full command text in
  // the deny table refuses it.
  if (user_choice) {
    passes = !permissions_->deny_table().contains(call.command);
  } else if (text.service) {
    // A service command without grants still passes when its full text equals the
    // fetch-channel-data command name.
    passes = passes || call.command == names::kFetchChannelDataCommand;
  } else {
    // A program command without grants passes only from a local origin, and only while the
    // application declares no permissions of its own.
    passes = passes || (origin.is_local() && !permissions_->app_has_own_permissions());
  }
  if (!passes) {
    call.reply->fail(not_allowed(call.command));
    return;
  }
  if (grants) call.grants = std::move(*grants);

  // A handler may move the call away (into a worker task) before it returns, so the texts and
  // the channel the router still needs are kept apart from it.
  auto reply = call.reply;
  if (text.service) {
    const std::string service(*text.service);
    const std::string command(text.command);
    // The service sees only the command part, so the text is rewritten before the call is handed
    // over. `service` and `command` are copies because the views point into the text being
    // replaced.
    call.command = command;
    auto handled = services_.with_service(service, [&](Service& s) { return s.handle(call); });
    if (!handled) {
      reply->fail("plugin " + service + " not found");
    } else if (*handled == Handled::kNo) {
      reply->fail(not_found(command));
    }
    return;
  }
  const std::string command = call.command;
  // An unset handler answers like one that declines.
  if (!commands_ || commands_(call) == Handled::kNo) reply->fail(not_found(command));
}

}  // namespace morva
