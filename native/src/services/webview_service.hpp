#pragma once

#include "calls/service.hpp"
#include "services/shell.hpp"

namespace morva::services {

// The `webview` service: the web views (one per window, labelled like it), and where each sits
// in its window and how large it is, in physical pixels. Commands no page is granted are
// declined.
class WebviewService final : public Service {
 public:
  explicit WebviewService(Shell& shell) : shell_(shell) {}
  std::string_view name() const override { return "webview"; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }
  Handled handle(PageCall& call) override;

 private:
  Shell& shell_;
};

}  // namespace morva::services
