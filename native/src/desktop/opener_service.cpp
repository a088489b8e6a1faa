/*
 * Implements the opener service's three commands as table entries that each run on a worker task.
 * Each command reads its arguments and gathers the scope from the call's grants plus the service's
 * namespace entries. It then checks the target with the opener checks before asking the launcher
 * to open it. initialize sets the leading-dot rule that open_path uses, and page_script and
 * api_script supply the page-side scripts.
 */
#include "desktop/opener_service.hpp"

#include <embedded_scripts.hpp>
#include <functional>

#include "base/placeholders.hpp"
#include "base/try.hpp"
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
    // Each command runs as a task of its own, so the main loop never waits on a launch.
    : TableService(
          {
              {kOpenUrl, std::bind_front(&OpenerService::open_url, this), Runs::kOnWorker},
              {kOpenPath, std::bind_front(&OpenerService::open_path, this), Runs::kOnWorker},
              {kReveal, std::bind_front(&OpenerService::reveal_item_in_dir, this), Runs::kOnWorker},
          },
          Worker{.spawn = std::move(spawn),
                 .task = "an opener command",
                 .failure = "the opener command failed unexpectedly"}),
      launcher_(std::move(launcher)),
      intercept_links_(intercept_links) {}

std::expected<void, std::string> OpenerService::initialize(const nlohmann::json& settings) {
  // Reset first, so settings that are null or lack the key leave the default true rather than an
  // earlier value.
  require_literal_leading_dot_ = true;
  if (settings.is_null()) return {};
  if (!settings.is_object()) {
    return std::unexpected(args::type_text(settings, "the opener settings map"));
  }
  auto it = settings.find(kLeadingDotKey);
  if (it == settings.end() || it->is_null()) return {};
  if (!it->is_boolean()) {
    return std::unexpected(args::in_backquotes(kLeadingDotKey) + ": " +
                           args::type_text(*it, "a boolean"));
  }
  require_literal_leading_dot_ = it->get<bool>();
  return {};
}

std::expected<ScopeEntries<OpenScopeEntry>, std::string> OpenerService::scope_for(
    const PageCall& call) const {
  // With no permission table attached the scope is empty, and an empty scope refuses every URL and
  // path.
  if (permissions_ == nullptr) return ScopeEntries<OpenScopeEntry>{};
  ScopeEntries<OpenScopeEntry> out =
      MORVA_TRY(permissions_->command_scope<OpenScopeEntry>(call.grants, converter()));
  const auto space = MORVA_TRY(permissions_->namespace_scope<OpenScopeEntry>(name(), converter()));
  // Command entries come first, then namespace entries; for the checks, the order within each list
  // does not change the outcome.
  out.allow.insert(out.allow.end(), space.allow.begin(), space.allow.end());
  out.deny.insert(out.deny.end(), space.deny.begin(), space.deny.end());
  return out;
}

Answer OpenerService::open_target(const std::string& target,
                                  const std::optional<std::string>& with) const {
  // No `with`, or `with` equal to "inAppBrowser", opens with the default handler; any other value
  // is passed on as the application.
  const bool default_handler = !with || *with == kInAppBrowser;
  MORVA_TRY(launcher_->open(target, default_handler ? std::nullopt : with));
  return nullptr;
}

Answer OpenerService::open_url(const PageCall& call) const {
  const std::string url = MORVA_TRY(args::required_string(call.arguments, kOpenUrl, "url"));
  const auto with = MORVA_TRY(args::optional_string(call.arguments, kOpenUrl, "with"));
  const auto scope = MORVA_TRY(scope_for(call));
  MORVA_TRY(check_url(scope, url, with));
  return open_target(url, with);
}

Answer OpenerService::open_path(const PageCall& call) const {
  const std::string path = MORVA_TRY(args::required_string(call.arguments, kOpenPath, "path"));
  const auto with = MORVA_TRY(args::optional_string(call.arguments, kOpenPath, "with"));
  const auto scope = MORVA_TRY(scope_for(call));
  // The path check uses the leading-dot rule read by initialize.
  MORVA_TRY(check_path(scope, path, with, require_literal_leading_dot_));
  return open_target(path, with);
}

Answer OpenerService::reveal_item_in_dir(const PageCall& call) const {
  const auto paths = MORVA_TRY(args::required_string_list(call.arguments, kReveal, "paths"));
  std::vector<std::string> canonical;
  canonical.reserve(paths.size());
  // Every path first: one that cannot be resolved reveals nothing at all.
  for (const auto& path : paths) canonical.push_back(MORVA_TRY(canonical_path(path)));
  std::vector<std::string> uris;
  uris.reserve(canonical.size());
  for (const auto& path : canonical) uris.push_back(file_uri(path));
  // Paths are sent as file URIs, and a true result from show_items ends the call.
  if (launcher_->show_items(uris)) return nullptr;
  // No file manager took them: each item's folder, opened by its default handler, shows every
  // item, if not selected. The first that cannot be opened answers the call.
  for (const auto& folder : containing_folders(canonical)) {
    MORVA_TRY(launcher_->open(folder, std::nullopt));
  }
  return nullptr;
}

std::string OpenerService::page_script() const {
  if (!intercept_links_) return {};
  // Filled once per process and shared by every instance; with interception off, no script is
  // given at all.
  static const std::string script = fill_placeholders(scripts::kLinkClick);
  return script;
}

std::string OpenerService::api_script() const {
  static const std::string script = fill_placeholders(scripts::kOpenerApi);
  return script;
}

}  // namespace morva::desktop
