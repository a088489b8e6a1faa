/*
 * Answers a page's questions about the application and keeps a registry of page channels per event
 * name. AppService builds its command table once, at construction, from commands(). The fact
 * commands read the shell's manifest on each call. The listener commands share the AppListeners
 * member, whose methods each take its mutex. on_event clears a page's registrations when it loads
 * a document or its window is destroyed.
 */
#include "services/app_service.hpp"

#include <charconv>

#include "base/names.hpp"
#include "base/try.hpp"
#include "calls/command_args.hpp"
#include "services/service_args.hpp"

#ifndef MORVA_SHELL_VERSION
#error "MORVA_SHELL_VERSION must be defined by the build"
#endif

namespace morva::services {
namespace {

using nlohmann::json;

}  // namespace

// The build has to define MORVA_SHELL_VERSION, or the #error above stops it, so this text is fixed
// at compile time.
std::string_view shell_version() { return MORVA_SHELL_VERSION; }

// commands(this) runs before shell_ is bound, which works because the table's functions only
// dereference self when a command runs.
AppService::AppService(Shell& shell) : TableService(commands(this)), shell_(shell) {}

std::vector<Command> AppService::commands(AppService* self) {
  // A question about the application, answered from its manifest.
  const auto fact = [self](json (*read)(const AppManifest&)) -> Command::Run {
    // The manifest is read when the command runs, not when the table is built, so each answer
    // reflects the shell's current manifest.
    return [self, read](const PageCall&) -> Answer { return read(self->shell_.manifest()); };
  };
  return {
      {"name", fact([](const AppManifest& m) -> json { return m.identity.display_name; })},
      {"version", fact([](const AppManifest& m) -> json { return to_string(m.identity.version); })},
      {"identifier", fact([](const AppManifest& m) -> json { return m.settings.app_identifier; })},
      {"bundle_type", fact([](const AppManifest&) -> json {
         return std::string(bundle_type(package_kind_marker()));
       })},
      {"morva_version",
       fact([](const AppManifest&) -> json { return std::string(shell_version()); })},
      // Every window is a window of its own on this desktop.
      {"supports_multiple_windows", fact([](const AppManifest&) -> json { return true; })},
      {"register_listener", std::bind_front(&AppService::register_listener, self)},
      {"remove_listener", std::bind_front(&AppService::remove_listener, self)},
  };
}

void AppListeners::add(const std::string& event, Entry entry) {
  std::lock_guard lock(mutex_);
  by_event_[event].insert(std::move(entry));
}

bool AppListeners::remove(const std::string& event, const Entry& entry) {
  std::lock_guard lock(mutex_);
  auto it = by_event_.find(event);
  // erase returns the number of entries removed, so 0 means the pair was not registered for that
  // event.
  if (it == by_event_.end() || it->second.erase(entry) == 0) return false;
  // An event left with no entries is dropped, so the map holds only events that still have
  // registrations.
  if (it->second.empty()) by_event_.erase(it);
  return true;
}

void AppListeners::drop_page(const std::string& page_label) {
  std::lock_guard lock(mutex_);
  for (auto it = by_event_.begin(); it != by_event_.end();) {
    std::erase_if(it->second, [&](const Entry& e) { return e.page_label == page_label; });
    // map::erase returns the following iterator, so the loop advances in both branches without
    // touching an erased node.
    it = it->second.empty() ? by_event_.erase(it) : std::next(it);
  }
}

std::set<AppListeners::Entry> AppListeners::of(const std::string& event) const {
  std::lock_guard lock(mutex_);
  auto it = by_event_.find(event);
  // Returns a copy, so the caller can iterate it after the lock is released, even while other
  // calls change the map.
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
      // from_chars must consume every character after the prefix, and at least one of them.
      // "__CHANNEL__:12" gives 12, while "__CHANNEL__:" alone, "__CHANNEL__:12a", "__CHANNEL__:-1"
      // and a number past the uint32 range all fail.
      if (ec == std::errc() && end == last && first != last) return id;
    }
  }
  // A non-string, a missing prefix and a bad number all get this same type message.
  return std::unexpected(
      args::type_text(value, "a channel (\"" + std::string(prefix) + "\" and its id)"));
}

Answer AppService::register_listener(const PageCall& call) {
  constexpr std::string_view kCommand = "register_listener";
  std::string event = MORVA_TRY(args::required_string(call.arguments, kCommand, "event"));
  const json& handler = MORVA_TRY(args::required(call.arguments, kCommand, "handler")).get();
  // register takes the handler in channel form, while remove_listener takes the bare number as
  // channelId.
  const std::uint32_t id =
      MORVA_TRY(transform_error(channel_id(handler), args::as_invalid(kCommand, "handler")));
  // The registration is keyed to the calling web view's label so drop_page can find it.
  // Registering the same label and id twice for one event leaves one entry, because the set
  // collapses duplicates.
  listeners_.add(event, {call.webview_label, id});
  return nullptr;
}

Answer AppService::remove_listener(const PageCall& call) {
  constexpr std::string_view kCommand = "remove_listener";
  const std::string event = MORVA_TRY(args::required_string(call.arguments, kCommand, "event"));
  const std::uint32_t id = MORVA_TRY(required_u32(call.arguments, kCommand, "channelId"));
  // A page can only take back its own registrations.
  if (!listeners_.remove(event, {call.webview_label, id})) {
    return std::unexpected("no listener for event `" + event + "` with channel id " +
                           std::to_string(id));
  }
  return nullptr;
}

// Any other kind of event leaves the registrations untouched.
void AppService::on_event(const AppEvent& event) {
  if (const auto* loaded = std::get_if<event::PageLoaded>(&event)) {
    listeners_.drop_page(loaded->label);
  } else if (const auto* gone = std::get_if<event::WindowDestroyed>(&event)) {
    listeners_.drop_page(gone->label);
  }
}

}  // namespace morva::services
