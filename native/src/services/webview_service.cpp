#include "services/webview_service.hpp"

#include <functional>

#include "base/json_text.hpp"
#include "base/try.hpp"
#include "services/window_service.hpp"

namespace morva::services {

WebviewService::WebviewService(Shell& shell)
    : TableService({
          {"get_all_webviews", std::bind_front(&WebviewService::all_webviews, this)},
          // The window is built without a web inspector, so there is nothing to show or hide.
          {"internal_toggle_devtools", [](const PageCall&) -> Answer { return nullptr; }},
          {"webview_position", std::bind_front(&WebviewService::bounds, this, &position_json)},
          {"webview_size", std::bind_front(&WebviewService::bounds, this, &size_json)},
      }),
      shell_(shell) {}

Answer WebviewService::all_webviews(const PageCall&) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& label : shell_.window_labels()) {
    if (auto page = shell_.find_page(label)) {
      out.push_back({{"label", page->label()}, {"windowLabel", page->window_label()}});
    }
  }
  return out;
}

Answer WebviewService::bounds(Shape shape, const PageCall& call) {
  // Each web view is labelled like its window, so the window's label finds it.
  const std::string label = MORVA_TRY(target_window(shell_, call));
  auto state = shell_.platform().window_state(label);
  if (!state) return std::unexpected("the web view " + json_quote(label) + " is gone");
  return shape(state->web_view);
}

}  // namespace morva::services
