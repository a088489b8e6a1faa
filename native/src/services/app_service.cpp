#include "services/app_service.hpp"

#include <charconv>

#include "base/names.hpp"
#include "calls/command_args.hpp"
#include "services/service_args.hpp"

#ifndef MORVA_SHELL_VERSION
#error "MORVA_SHELL_VERSION must be defined by the build"
#endif

namespace morva::services {
namespace {

using nlohmann::json;

}  // namespace

std::string_view shell_version() { return MORVA_SHELL_VERSION; }

std::optional<json> app_fact(std::string_view command, const AppManifest& manifest) {
  if (command == "name") return manifest.identity.display_name;
  if (command == "version") return to_string(manifest.identity.version);
  if (command == "identifier") return manifest.settings.app_identifier;
  if (command == "bundle_type") return std::string(bundle_type(package_kind_marker()));
  if (command == "morva_version") return std::string(shell_version());
  // Every window is a window of its own on this desktop.
  if (command == "supports_multiple_windows") return true;
  return std::nullopt;
}

void AppListeners::add(const std::string& event, Entry entry) {
  std::lock_guard lock(mutex_);
  by_event_[event].insert(std::move(entry));
}

bool AppListeners::remove(const std::string& event, const Entry& entry) {
  std::lock_guard lock(mutex_);
  auto it = by_event_.find(event);
  if (it == by_event_.end() || it->second.erase(entry) == 0) return false;
  if (it->second.empty()) by_event_.erase(it);
  return true;
}

void AppListeners::drop_page(const std::string& page_label) {
  std::lock_guard lock(mutex_);
  for (auto it = by_event_.begin(); it != by_event_.end();) {
    std::erase_if(it->second, [&](const Entry& e) { return e.page_label == page_label; });
    it = it->second.empty() ? by_event_.erase(it) : std::next(it);
  }
}

std::set<AppListeners::Entry> AppListeners::of(const std::string& event) const {
  std::lock_guard lock(mutex_);
  auto it = by_event_.find(event);
  return it == by_event_.end() ? std::set<Entry>{} : it->second;
}

std::expected<std::uint32_t, std::string> channel_id(const json& value) {
  const std::string_view prefix = names::kChannelArgPrefix;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.starts_with(prefix)) {
      std::uint32_t id = 0;
      const char* first = text.data() + prefix.size();
      const char* last = text.data() + text.size();
      auto [end, ec] = std::from_chars(first, last, id);
      if (ec == std::errc() && end == last && first != last) return id;
    }
  }
  return std::unexpected(
      args::type_text(value, "a channel (\"" + std::string(prefix) + "\" and its id)"));
}

Handled AppService::handle(PageCall& call) {
  std::expected<json, std::string> answer;
  if (auto fact = app_fact(call.command, shell_.manifest())) {
    answer = std::move(*fact);
  } else if (call.command == "register_listener") {
    answer = register_listener(call);
  } else if (call.command == "remove_listener") {
    answer = remove_listener(call);
  } else {
    return Handled::kNo;
  }
  call.reply->settle(answer);
  return Handled::kYes;
}

std::expected<json, std::string> AppService::register_listener(const PageCall& call) {
  constexpr std::string_view kCommand = "register_listener";
  auto event = args::required_string(call.arguments, kCommand, "event");
  if (!event) return std::unexpected(event.error());
  auto handler = args::find(call.arguments, kCommand, "handler");
  if (!handler) return std::unexpected(args::invalid_args(kCommand, "handler", handler.error()));
  auto id = channel_id(handler->get());
  if (!id) return std::unexpected(args::invalid_args(kCommand, "handler", id.error()));
  listeners_.add(*event, {call.webview_label, *id});
  return nullptr;
}

std::expected<json, std::string> AppService::remove_listener(const PageCall& call) {
  constexpr std::string_view kCommand = "remove_listener";
  auto event = args::required_string(call.arguments, kCommand, "event");
  if (!event) return std::unexpected(event.error());
  auto id = required_u32(call.arguments, kCommand, "channelId");
  if (!id) return std::unexpected(id.error());
  // A page can only take back its own registrations.
  if (!listeners_.remove(*event, {call.webview_label, *id})) {
    return std::unexpected("no listener for event `" + *event + "` with channel id " +
                           std::to_string(*id));
  }
  return nullptr;
}

void AppService::on_event(const AppEvent& event) {
  if (const auto* loaded = std::get_if<event::PageLoaded>(&event)) {
    listeners_.drop_page(loaded->label);
  } else if (const auto* gone = std::get_if<event::WindowDestroyed>(&event)) {
    listeners_.drop_page(gone->label);
  }
}

}  // namespace morva::services
