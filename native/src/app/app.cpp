#include "app/app.hpp"

#include "app/channel_data.hpp"
#include "base/fatal.hpp"
#include "base/guard.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/names.hpp"
#include "base/try.hpp"
#include "base/worker_pool.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/reply_encoding.hpp"
#include "desktop/menu_model.hpp"
#include "serving/asset_server.hpp"
#include "webview/badge.hpp"
#include "webview/clipboard.hpp"
#include "webview/context_menu.hpp"
#include "webview/drag_events.hpp"
#include "webview/languages.hpp"
#include "webview/loading_screen.hpp"
#include "webview/notifications.hpp"
#include "webview/reconnect.hpp"
#include "webview/web_view_answers.hpp"

namespace morva {
namespace {

// The link-opening service and its command that opens an address with the default handler.
constexpr std::string_view kOpener = "opener";
constexpr std::string_view kOpenUrlCommand = "open_url";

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
      notifications_(std::make_shared<webview::NotificationLedger>(
          webview::NotificationStyle{.app_name = manifest_.identity.display_name,
                                     .app_identifier = manifest_.settings.app_identifier})),
      badge_(manifest_.settings.app_identifier, builder.badge_seals()),
      badge_script_(webview::badge_script(builder.badge_seals(), manifest_.chat_url)) {
  // The builder's services come first, in their order.
  // Nothing walks the registry yet, so these cannot be refused.
  for (auto& service : builder.take_services()) (void)services_.add(std::move(service));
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
    if (windows_.contains(settings.label)) {
      return std::unexpected("a window with label `" + settings.label + "` already exists");
    }
  }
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

  auto page = MORVA_TRY(platform_.create_window(spec));
  {
    std::lock_guard lock(windows_mutex_);
    windows_[settings.label].page = page;
  }
  {
    std::lock_guard lock(pages_mutex_);
    pages_[settings.label].page = page;
  }
  offer(event::WindowCreated{settings.label});
  return {};
}

platform::PageHooks App::page_hooks(const WindowSettings& settings, const std::string& origin) {
  // Every window has one page, labelled like the window.
  const std::string label = settings.label;
  std::vector<std::string> page_scripts;
  std::vector<std::string> api_scripts;
  services_.for_each([&](Service& service) {
    if (auto s = service.page_script(); !s.empty()) page_scripts.push_back(std::move(s));
    if (auto s = service.api_script(); !s.empty()) api_scripts.push_back(std::move(s));
  });

  platform::PageHooks hooks;
  hooks.scripts = bridge::scripts_for_page({
      .transport_script = transport_script_,
      .window_label = label,
      .webview_label = label,
      .freeze_object_prototype = manifest_.settings.security.freeze_object_prototype,
      .service_page_scripts = std::move(page_scripts),
      .inject_public_api = manifest_.settings.inject_public_api,
      .public_api_script = manifest_.public_api_script,
      .service_api_scripts = std::move(api_scripts),
  });
  hooks.scripts.push_back(webview::clipboard_page_script());
  hooks.clipboard = webview::clipboard_scripts();
  const AssetBundle* assets = manifest_.assets;
  hooks.on_asset_request = [assets, origin](platform::SchemeRequest request,
                                            std::shared_ptr<platform::Responder> responder) {
    // Decompression and sniffing run on the pool so the main loop never waits on them.
    WorkerPool::shared().spawn([assets, origin, uri = std::move(request.uri), responder] {
      guarded(
          "an asset request", [&] { responder->respond(serving::respond(*assets, origin, uri)); },
          [&] { responder->respond(serving::internal_error_response(origin)); });
    });
  };
  hooks.on_ipc_request = [bridge = bridge_.get()](std::shared_ptr<platform::Page> page,
                                                  platform::SchemeRequest request,
                                                  std::shared_ptr<platform::Responder> responder) {
    guarded(
        "an ipc request",
        [&] { bridge->handle_scheme_request(page, std::move(request), responder); },
        [&] { responder->respond(bridge::internal_error_response()); });
  };
  hooks.on_ipc_message = [bridge = bridge_.get()](std::shared_ptr<platform::Page> page,
                                                  platform::IpcMessage message) {
    guarded("an ipc message", [&] { bridge->handle_message(page, std::move(message)); });
  };
  add_web_view_answers(hooks, label);
  add_reconnect(hooks, label);
  add_badge(hooks);
  return hooks;
}

void App::add_badge(platform::PageHooks& hooks) {
  hooks.scripts.push_back(badge_script_);
  hooks.on_badge_message = [this](const platform::IpcMessage& message) {
    guarded("a badge message", [&] {
      if (auto update = badge_.on_message(message)) platform_.show_launcher_badge(*update);
    });
  };
}

void App::add_web_view_answers(platform::PageHooks& hooks, const std::string& label) {
  hooks.on_navigation = [this](const platform::NavigationAction& action) {
    return webview::decide_navigation(action, [this](std::string_view url) {
      bool allowed = true;
      services_.for_each([&](Service& service) {
        if (allowed) allowed = service.allows_navigation(url);
      });
      return allowed;
    });
  };
  hooks.on_navigation_response = webview::decide_response;
  hooks.on_new_window = [](const std::string& target) {
    return webview::allows_new_window(target);
  };
  hooks.on_permission = [trusted = trusted_origins()](const platform::PermissionRequest& request) {
    return webview::decide_permission(request, trusted);
  };
  hooks.permission_prompt = webview::permission_prompt;
  hooks.on_file_request = webview::file_chooser_for;
  hooks.on_script_dialog = webview::answer_script_dialog;
  hooks.keeps_context_menu_item = webview::keeps_context_menu_item;
  hooks.offers_open_in_browser = [](const std::string& link) {
    return webview::offers_open_in_browser(link);
  };
  hooks.on_open_in_browser = [this, label](const std::string& link,
                                           const platform::Sender& sender) {
    open_in_browser(label, link, sender.committed_url);
  };
  hooks.on_drag = [this, label](const platform::DragMessage& message) {
    // The drag is answered now; the event reaches listeners in the next turn of the loop.
    auto record = webview::drag_record(message);
    platform_.post([this, label, record = std::move(record)] {
      offer(event::WindowDragDrop{label, std::string(webview::drag_event_name(record)),
                                  webview::drag_event_payload(record)});
    });
    return platform::DragAnswer{.taken = true, .copy = true};
  };
  hooks.on_process_ended = [this, label] { reload_after_process_end(label, label); };
}

void App::open_in_browser(const std::string& label, const std::string& link,
                          const std::string& page_url) {
  if (!webview::offers_open_in_browser(link)) return;
  // The opener's open_url, as a link click hands it over: the same scope check and launcher, run
  // on a worker, routed as the user's own choice.
  PageCall call;
  call.command = "plugin:" + std::string(kOpener) + "|" + std::string(kOpenUrlCommand);
  call.arguments = nlohmann::json::object({{"url", link}});
  call.window_label = label;
  call.webview_label = label;
  // The document whose menu it was, never the address of a navigation still on its way.
  call.url = page_url;
  call.reply = std::make_shared<ReplyChannel>([](Reply reply) {
    // The refusal names the link, which may carry what its owner would not want in a log.
    if (reply.kind == Reply::Kind::kError) log::error("a link chosen in the menu was not opened");
  });
  router_->route_user_choice(std::move(call));
}

void App::add_reconnect(platform::PageHooks& hooks, const std::string& label) {
  hooks.on_load_committed = [this, label](const std::string& url) {
    if (!url.starts_with(names::kPrivateOrigin)) reconnect_[label].left_start_page = true;
    offer(event::PageLoaded{label, url});
    // A new document cannot name the old one's resources: let them go now, not at exit.
    if (auto table = page_resources(label)) table->clear();
  };
  hooks.on_load_failed = [this, label](const std::string& url) {
    auto& r = reconnect_[label];
    if (r.pending || !webview::should_retry_hop(url, manifest_.chat_url, r.left_start_page)) return;
    r.pending = true;
    const unsigned generation = ++r.generation;
    platform_.post_after(webview::reconnect_delay(r.attempt++),
                         [this, label, generation] { retry_hop(label, generation); });
  };
}

void App::retry_hop(const std::string& label, unsigned generation) {
  auto it = reconnect_.find(label);
  if (it == reconnect_.end() || !it->second.pending || it->second.generation != generation) return;
  it->second.pending = false;
  if (it->second.left_start_page) return;
  // As the start page itself moves on: replacing its entry, so the chat page is the only one
  // in the window's history.
  if (const auto page = find_page(label)) {
    page->evaluate_script("location.replace(" + json_quote(manifest_.chat_url) + ")");
  }
}

void App::on_network_available() {
  for (auto& [label, r] : reconnect_) {
    if (r.pending) retry_hop(label, r.generation);
  }
}

std::vector<std::string> App::trusted_origins() const {
  std::vector<std::string> out{std::string(names::kPrivateOrigin)};
  if (!manifest_.chat_url.empty()) {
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
  const auto page = find_page(webview_label);
  if (!page) {
    log::error("failed to find webview");
    return;
  }
  page->reload();
  log::debug("webview reloaded");
}

void App::on_ready() {
  if (auto ok = create_windows(); !ok) {
    fatal_("Failed to setup app: " + ok.error());
    return;
  }
  // The embedded bundle needs no set-up step, and Morva has no setup hook.
  offer(event::Ready{});
}

bool App::on_close_requested(const std::string& window_label) {
  offer(event::WindowCloseRequested{window_label});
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
    if (windows_.erase(window_label) == 0) return;
    now_empty = windows_.empty();
  }
  {
    std::lock_guard lock(pages_mutex_);
    pages_.erase(window_label);
  }
  offer(event::WindowDestroyed{window_label});
  if (now_empty && !exit_requested_) {
    exit_requested_ = true;
    offer(event::ExitRequested{});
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
  responder->respond(serving::no_page_response());
}

void App::on_exit() {
  if (cleaned_up_) return;
  offer(event::Exit{});
  if (auto update = badge_.on_exit()) platform_.show_launcher_badge(*update);
  clean_up();
}

void App::clean_up() {
  cleaned_up_ = true;
  app_resources_.clear();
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

void App::offer(const AppEvent& event) {
  services_.for_each([&](Service& service) { service.on_event(event); });
}

std::shared_ptr<platform::Page> App::find_page(const std::string& label) const {
  std::lock_guard lock(pages_mutex_);
  auto it = pages_.find(label);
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
  return it == windows_.end() ? nullptr : it->second.resources;
}

std::shared_ptr<ResourceTable> App::page_resources(const std::string& label) const {
  std::lock_guard lock(pages_mutex_);
  auto it = pages_.find(label);
  return it == pages_.end() ? nullptr : it->second.resources;
}

}  // namespace morva
