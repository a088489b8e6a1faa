#include "desktop/opener_service.hpp"

#include <embedded_scripts.hpp>

#include "base/guard.hpp"
#include "base/placeholders.hpp"
#include "base/worker_pool.hpp"
#include "calls/command_args.hpp"
#include "desktop/opener_checks.hpp"

namespace morva::desktop {
namespace {

constexpr std::string_view kOpenUrl = "open_url";
constexpr std::string_view kOpenPath = "open_path";
constexpr std::string_view kReveal = "reveal_item_in_dir";
constexpr std::string_view kLeadingDotKey = "requireLiteralLeadingDot";
// Not an application: the page asks for the default handler.
constexpr std::string_view kInAppBrowser = "inAppBrowser";

ScopeConverter<OpenScopeEntry> converter() { return OpenScopeEntry::convert; }

}  // namespace

OpenerService::OpenerService(std::shared_ptr<platform::Launcher> launcher, bool intercept_links,
                             Spawn spawn)
    : launcher_(std::move(launcher)), intercept_links_(intercept_links), spawn_(std::move(spawn)) {
  if (!spawn_)
    spawn_ = [](std::function<void()> task) { WorkerPool::shared().spawn(std::move(task)); };
}

std::expected<void, std::string> OpenerService::initialize(const nlohmann::json& settings) {
  require_literal_leading_dot_ = true;
  if (settings.is_null()) return {};
  if (!settings.is_object()) {
    return std::unexpected(args::type_text(settings, "the opener settings map"));
  }
  auto it = settings.find(kLeadingDotKey);
  if (it == settings.end() || it->is_null()) return {};
  if (!it->is_boolean()) {
    return std::unexpected("`" + std::string(kLeadingDotKey) +
                           "`: " + args::type_text(*it, "a boolean"));
  }
  require_literal_leading_dot_ = it->get<bool>();
  return {};
}

Handled OpenerService::handle(PageCall& call) {
  using Body = void (OpenerService::*)(const PageCall&, ReplyChannel&) const;
  Body body = nullptr;
  if (call.command == kOpenUrl) {
    body = &OpenerService::open_url;
  } else if (call.command == kOpenPath) {
    body = &OpenerService::open_path;
  } else if (call.command == kReveal) {
    body = &OpenerService::reveal_item_in_dir;
  } else {
    return Handled::kNo;
  }
  // The task owns what it reads: the router's call record is gone by the time it runs.
  auto task_call = std::make_shared<PageCall>(call);
  spawn_([this, body, task_call] {
    ReplyChannel& reply = *task_call->reply;
    guarded(
        "an opener command", [&] { (this->*body)(*task_call, reply); },
        [&] { reply.try_fail("the opener command failed unexpectedly"); });
  });
  return Handled::kYes;
}

std::expected<ScopeEntries<OpenScopeEntry>, std::string> OpenerService::scope_for(
    const PageCall& call) const {
  if (permissions_ == nullptr) return ScopeEntries<OpenScopeEntry>{};
  auto commands = permissions_->command_scope<OpenScopeEntry>(call.grants, converter());
  if (!commands) return std::unexpected(commands.error());
  auto space = permissions_->namespace_scope<OpenScopeEntry>(name(), converter());
  if (!space) return std::unexpected(space.error());
  ScopeEntries<OpenScopeEntry> out = std::move(*commands);
  out.allow.insert(out.allow.end(), space->allow.begin(), space->allow.end());
  out.deny.insert(out.deny.end(), space->deny.begin(), space->deny.end());
  return out;
}

void OpenerService::open_target(const std::string& target, const std::optional<std::string>& with,
                                ReplyChannel& reply) const {
  const bool default_handler = !with || *with == kInAppBrowser;
  auto opened = launcher_->open(target, default_handler ? std::nullopt : with);
  if (!opened) {
    reply.fail(opened.error());
    return;
  }
  reply.ok(nullptr);
}

void OpenerService::open_url(const PageCall& call, ReplyChannel& reply) const {
  auto url = args::required_string(call.arguments, kOpenUrl, "url");
  if (!url) return reply.fail(url.error());
  auto with = args::optional_string(call.arguments, kOpenUrl, "with");
  if (!with) return reply.fail(with.error());
  auto scope = scope_for(call);
  if (!scope) return reply.fail(scope.error());
  if (auto ok = check_url(*scope, *url, *with); !ok) return reply.fail(ok.error());
  open_target(*url, *with, reply);
}

void OpenerService::open_path(const PageCall& call, ReplyChannel& reply) const {
  auto path = args::required_string(call.arguments, kOpenPath, "path");
  if (!path) return reply.fail(path.error());
  auto with = args::optional_string(call.arguments, kOpenPath, "with");
  if (!with) return reply.fail(with.error());
  auto scope = scope_for(call);
  if (!scope) return reply.fail(scope.error());
  if (auto ok = check_path(*scope, *path, *with, require_literal_leading_dot_); !ok) {
    return reply.fail(ok.error());
  }
  open_target(*path, *with, reply);
}

void OpenerService::reveal_item_in_dir(const PageCall& call, ReplyChannel& reply) const {
  auto paths = args::required_string_list(call.arguments, kReveal, "paths");
  if (!paths) return reply.fail(paths.error());
  std::vector<std::string> canonical;
  canonical.reserve(paths->size());
  // Every path first: one that cannot be resolved reveals nothing at all.
  for (const auto& path : *paths) {
    auto resolved = canonical_path(path);
    if (!resolved) return reply.fail(resolved.error());
    canonical.push_back(std::move(*resolved));
  }
  std::vector<std::string> uris;
  uris.reserve(canonical.size());
  for (const auto& path : canonical) uris.push_back(file_uri(path));
  if (launcher_->show_items(uris)) return reply.ok(nullptr);
  // No file manager took them: each item's folder, opened by its default handler, shows every
  // item, if not selected. The first that cannot be opened answers the call.
  for (const auto& folder : containing_folders(canonical)) {
    if (auto opened = launcher_->open(folder, std::nullopt); !opened) {
      return reply.fail(opened.error());
    }
  }
  reply.ok(nullptr);
}

std::string OpenerService::page_script() const {
  if (!intercept_links_) return {};
  static const std::string script = fill_placeholders(scripts::kLinkClick);
  return script;
}

std::string OpenerService::api_script() const {
  static const std::string script = fill_placeholders(scripts::kOpenerApi);
  return script;
}

}  // namespace morva::desktop
