#include "services/webview_service.hpp"

#include "base/json_text.hpp"
#include "services/window_service.hpp"

namespace morva::services {

Handled WebviewService::handle(PageCall& call) {
  const std::string& command = call.command;
  ReplyChannel& reply = *call.reply;
  if (command == "get_all_webviews") {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& label : shell_.window_labels()) {
      if (auto page = shell_.find_page(label)) {
        out.push_back({{"label", page->label()}, {"windowLabel", page->window_label()}});
      }
    }
    reply.ok(out);
    return Handled::kYes;
  }
  if (command == "internal_toggle_devtools") {
    // The window is built without a web inspector, so there is nothing to show or hide.
    reply.ok(nullptr);
    return Handled::kYes;
  }
  if (command != "webview_position" && command != "webview_size") return Handled::kNo;
  // Each web view is labelled like its window, so the window's label finds it.
  auto label = target_window(shell_, call);
  if (!label) {
    reply.fail(label.error());
    return Handled::kYes;
  }
  auto state = shell_.platform().window_state(*label);
  if (!state) {
    reply.fail("the web view " + json_quote(*label) + " is gone");
    return Handled::kYes;
  }
  reply.ok(command == "webview_size" ? size_json(state->web_view) : position_json(state->web_view));
  return Handled::kYes;
}

}  // namespace morva::services
