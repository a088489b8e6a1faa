// What a window's page is given by the app: its scripts, and the answers and handlers behind
// each of the page's hooks. Each hook only passes what the page asks on to the part that decides
// it (the bridge, the web view's answers, the badge, the move to the chat page); the decisions
// themselves live in those parts.

#include "app/app.hpp"
#include "base/guard.hpp"
#include "base/log.hpp"
#include "base/worker_pool.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/reply_encoding.hpp"
#include "serving/asset_server.hpp"
#include "webview/clipboard.hpp"
#include "webview/context_menu.hpp"
#include "webview/drag_events.hpp"
#include "webview/web_view_answers.hpp"

namespace morva {
namespace {

// The link-opening service and its command that opens an address with the default handler.
constexpr std::string_view kOpener = "opener";
constexpr std::string_view kOpenUrlCommand = "open_url";

}  // namespace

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
      tell_services(event::WindowDragDrop{label, std::string(webview::drag_event_name(record)),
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
    reconnect_.committed(label, url);
    tell_services(event::PageLoaded{label, url});
    // A new document cannot name the old one's resources: let them go now, not at exit.
    if (auto table = page_resources(label)) table->clear();
  };
  hooks.on_load_failed = [this, label](const std::string& url) { reconnect_.failed(label, url); };
}

}  // namespace morva
