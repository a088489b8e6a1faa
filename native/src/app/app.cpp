/*
 * Sets up the app object and carries it through its lifecycle. It owns the manifest, the service
 * registry, the command router and the bridge, which hands each page call straight to the router.
 * Building it adds the builder's services first, sets the default menu, registers and initialises
 * the builtin and channel-data services, and then initialises the builder's services. on_ready
 * creates the windows, and each later platform event is passed to every service through
 * tell_services. Windows and pages sit in two label-keyed tables, each with its own mutex; both
 * entries are added in create_window and erased in on_window_destroyed, and destroying the last
 * window asks once for exit.
 */
#include "app/app.hpp"

#include "app/channel_data.hpp"
#include "base/fatal.hpp"
#include "base/guard.hpp"
#include "base/log.hpp"
#include "base/names.hpp"
#include "base/try.hpp"
#include "bridge/reply_encoding.hpp"
#include "desktop/menu_model.hpp"
#include "serving/asset_server.hpp"
#include "webview/badge.hpp"
#include "webview/languages.hpp"
#include "webview/loading_screen.hpp"
#include "webview/notifications.hpp"

namespace morva {
namespace {

// A service with no settings entry gets a reference to a static default JSON value, which is null,
// so the returned reference never dangles.
const nlohmann::json& settings_entry(const AppSettings& settings, std::string_view name) {
  static const nlohmann::json kNone;
  auto it = settings.plugin_settings.find(std::string(name));
  return it == settings.plugin_settings.end() ? kNone : it->second;
}

}  // namespace

App::App(AppBuilder builder, AppManifest manifest, platform::Platform& platform)
    : manifest_(std::move(manifest)),
      platform_(platform),
      transport_script_(builder.transport_script()),
      fatal_([](std::string_view message) { fatal(message); }),
      notifications_(std::make_shared<webview::PageNotificationRegistry>(
          webview::NotificationStyle{.app_name = manifest_.identity.display_name,
                                     .app_identifier = manifest_.settings.app_identifier})),
      badge_(manifest_.settings.app_identifier, builder.badge_seals()),
      badge_script_(webview::badge_script(builder.badge_seals(), manifest_.chat_url)),
      reconnect_(platform, manifest_.chat_url,
                 [this](const std::string& label) { return find_page(label); }) {
  // The builder's services come first, in their order.
  // Nothing walks the registry yet, so these cannot be refused.
  for (auto& service : builder.take_services()) (void)services_.add(std::move(service));
  // Counts the services at the head of the registry that came from the builder; build()
  // initialises exactly these.
  builder_service_count_ = services_.size();
  router_ =
      std::make_unique<CommandRouter>(manifest_.permissions, services_, builder.command_handler());
  // A call goes from the backend to the bridge and on to the router, never through App.
  bridge_ = std::make_unique<bridge::Bridge>(
      bridge::BridgeKeys{builder.invoke_key(), builder.local_seal()}, platform_,
      [router = router_.get()](PageCall call) { router->route(std::move(call)); });
}

std::expected<std::unique_ptr<App>, std::string> App::build(AppBuilder builder,
                                                            AppManifest manifest,
                                                            platform::Platform& platform) {
  std::unique_ptr<App> app(new App(std::move(builder), std::move(manifest), platform));
  // No menu of the program's own: the default menu bar, named after the app.
  const auto& m = app->manifest_;
  platform.set_menu(desktop::to_spec(
      desktop::build_default_menu(m.identity, m.settings, m.identity.display_name)));
  MORVA_TRY(app->register_builtin_services());
  MORVA_TRY(app->services_.add(
      std::make_unique<ChannelDataService>(std::make_shared<ChannelDataQueue>())));

  // Every service reads its settings entry now. The builtins did so on registration, so only
  // the builder's services, which head the registry, have set-up left to run.
  std::string failure;
  // for_each cannot stop early, so index and failure skip what is left. With a count of 2 and a
  // registry [b1, b2, builtins…], only b1 and b2 are initialised, and if b1 fails, b2 is skipped.
  std::size_t index = 0;
  app->services_.for_each([&](Service& service) {
    if (!failure.empty() || index++ >= app->builder_service_count_) return;
    service.attach_permissions(app->manifest_.permissions);
    if (auto ok = service.initialize(settings_entry(app->manifest_.settings, service.name()));
        !ok) {
      failure = "service `" + std::string(service.name()) + "` failed to initialise: " + ok.error();
    }
  });
  if (!failure.empty()) return std::unexpected(failure);
  return app;
}

// Each builtin is given its permissions and initialised before it is added. A failure ends
// registration, and services already added stay in the registry.
std::expected<void, std::string> App::register_builtin_services() {
  for (auto& service : services::make_builtin_services(*this)) {
    const std::string name(service->name());
    service->attach_permissions(manifest_.permissions);
    MORVA_TRY(transform_error(service->initialize(settings_entry(manifest_.settings, name)),
                              with_prefix("service `" + name + "` failed to initialise: ")));
    MORVA_TRY(services_.add(std::move(service)));
  }
  return {};
}

// Windows without create are skipped. The first failure stops the loop, and windows already made
// are kept.
std::expected<void, std::string> App::create_windows() {
  for (const auto& settings : manifest_.settings.windows) {
    if (!settings.create) continue;
    MORVA_TRY(create_window(settings));
  }
  return {};
}

std::expected<void, std::string> App::create_window(const WindowSettings& settings) {
  {
    std::lock_guard lock(windows_mutex_);
    // The lock is released before the platform call below.
    if (windows_.contains(settings.label)) {
      return std::unexpected("a window with label `" + settings.label + "` already exists");
    }
  }
  // The icon is checked before any platform work, so a bad icon leaves no table entry.
  MORVA_TRY(check_icon(manifest_.default_window_icon));

  platform::WindowSpec spec;
  spec.settings = &settings;
  spec.start_url = serving::start_url(settings.url);
  if (manifest_.assets != nullptr) {
    spec.loading_screen = webview::loading_screen_for(*manifest_.assets, spec.start_url);
  }
  spec.app_identifier = manifest_.settings.app_identifier;
  spec.icon = manifest_.default_window_icon;
  auto languages = webview::user_languages(platform_.locale_variables());
  spec.languages = std::move(languages.tags);
  spec.spelling_languages = std::move(languages.dictionaries);
  spec.notification_origins = trusted_origins();
  spec.notifications = notifications_;
  spec.hooks = page_hooks(settings, serving::window_origin(spec.start_url));

  // If the platform fails, the error is returned with neither table touched.
  auto page = MORVA_TRY(platform_.create_window(spec));
  {
    std::lock_guard lock(windows_mutex_);
    windows_[settings.label].page = page;
  }
  {
    std::lock_guard lock(pages_mutex_);
    pages_[settings.label].page = page;
  }
  // Services hear of the window only after both tables hold its page, so find_page succeeds for
  // them.
  tell_services(event::WindowCreated{settings.label});
  return {};
}

void App::on_network_available() { reconnect_.network_available(); }

std::vector<std::string> App::trusted_origins() const {
  std::vector<std::string> out{std::string(names::kPrivateOrigin)};
  if (!manifest_.chat_url.empty()) {
    // An origin that serialises as "null" is left out. An empty chat_url leaves only the private
    // origin.
    if (auto chat = serving::window_origin(manifest_.chat_url); chat != "null") out.push_back(chat);
  }
  return out;
}

void App::reload_after_process_end(const std::string& window_label,
                                   const std::string& webview_label) {
  {
    std::lock_guard lock(windows_mutex_);
    if (!windows_.contains(window_label)) {
      log::error("failed to get window");
      return;
    }
  }
  // The page is looked up by the web view label, which can differ from the window label checked
  // above.
  const auto page = find_page(webview_label);
  if (!page) {
    log::error("failed to find webview");
    return;
  }
  page->reload();
  log::debug("webview reloaded");
}

void App::on_ready() {
  // When setup fails, Ready is never sent.
  if (auto ok = create_windows(); !ok) {
    fatal_("Failed to setup app: " + ok.error());
    return;
  }
  // The embedded bundle needs no set-up step, and Morva has no setup hook.
  tell_services(event::Ready{});
}

bool App::on_close_requested(const std::string& window_label) {
  tell_services(event::WindowCloseRequested{window_label});
  // Morva has no close listeners of its own; a page may have.
  return close_guard_ && close_guard_(window_label);
}

void App::close_window(const std::string& label) {
  // Not from inside the call that asked for it: the web view is still answering that call.
  platform_.post([this, label] {
    if (const auto page = find_page(label)) page->close_window();
  });
}

void App::on_window_destroyed(const std::string& window_label) {
  bool now_empty = false;
  {
    std::lock_guard lock(windows_mutex_);
    // An unknown or already-destroyed label returns with no event, and now_empty is read under the
    // same lock as the erase.
    if (windows_.erase(window_label) == 0) return;
    now_empty = windows_.empty();
  }
  {
    std::lock_guard lock(pages_mutex_);
    pages_.erase(window_label);
  }
  tell_services(event::WindowDestroyed{window_label});
  // exit_requested_ keeps ExitRequested and the platform exit to a single time.
  if (now_empty && !exit_requested_) {
    exit_requested_ = true;
    tell_services(event::ExitRequested{});
    // Nothing in Morva prevents the exit.
    platform_.exit(0);
  }
}

void App::on_request_without_page(platform::Scheme scheme, platform::SchemeRequest request,
                                  std::shared_ptr<platform::Responder> responder) {
  if (scheme == platform::Scheme::kIpc) {
    // The bridge answers as for a page that has gone.
    guarded(
        "an ipc request",
        [&] { bridge_->handle_scheme_request(nullptr, std::move(request), responder); },
        [&] { responder->respond(bridge::internal_error_response()); });
    return;
  }
  // Any other scheme is answered with the no-page response.
  responder->respond(serving::no_page_response());
}

void App::on_exit() {
  // cleaned_up_, set in clean_up, keeps a second on_exit from doing anything.
  if (cleaned_up_) return;
  tell_services(event::Exit{});
  if (auto update = badge_.on_exit()) platform_.show_launcher_badge(*update);
  clean_up();
}

void App::clean_up() {
  cleaned_up_ = true;
  app_resources_.clear();
  // The tables are copied under each lock and cleared outside it, window tables first and then
  // page tables.
  std::vector<std::shared_ptr<ResourceTable>> tables;
  {
    std::lock_guard lock(windows_mutex_);
    for (auto& [label, window] : windows_) tables.push_back(window.resources);
  }
  for (auto& t : tables) t->clear();
  tables.clear();
  {
    std::lock_guard lock(pages_mutex_);
    for (auto& [label, page] : pages_) tables.push_back(page.resources);
  }
  for (auto& t : tables) t->clear();
}

void App::tell_services(const AppEvent& event) {
  services_.for_each([&](Service& service) { service.on_event(event); });
}

std::shared_ptr<platform::Page> App::find_page(const std::string& label) const {
  std::lock_guard lock(pages_mutex_);
  auto it = pages_.find(label);
  // A shared_ptr is returned, so the caller keeps the page after the lock is released; an unknown
  // label gives nullptr.
  return it == pages_.end() ? nullptr : it->second.page;
}

std::vector<std::string> App::window_labels() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::string> out;
  for (const auto& [label, window] : windows_) out.push_back(label);
  return out;
}

std::shared_ptr<ResourceTable> App::window_resources(const std::string& label) const {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  // An unknown label gives nullptr, as in page_resources below.
  return it == windows_.end() ? nullptr : it->second.resources;
}

std::shared_ptr<ResourceTable> App::page_resources(const std::string& label) const {
  std::lock_guard lock(pages_mutex_);
  auto it = pages_.find(label);
  return it == pages_.end() ? nullptr : it->second.resources;
}

}  // namespace morva
