#pragma once

#include "calls/command_table.hpp"
#include "platform/platform.hpp"
#include "services/shell.hpp"

namespace morva::services {

// The `webview` service: the web views (one per window, labelled like it), and where each sits
// in its window and how large it is, in physical pixels. Commands no page is granted are
// declined.
class WebviewService final : public TableService {
 public:
  explicit WebviewService(Shell& shell);
  std::string_view name() const override { return "webview"; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }

 private:
  using Shape = nlohmann::json (*)(const platform::PixelRect&);
  Answer all_webviews(const PageCall& call);
  // The web view's place or size, in the shape `shape` gives it.
  Answer bounds(Shape shape, const PageCall& call);

  Shell& shell_;
};

}  // namespace morva::services
