#pragma once

// A Shell for the built-in services' tests: Morva's manifest, a fake platform, and windows
// whose pages record the scripts run in them.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "calls/page_call.hpp"
#include "fake_platform.hpp"
#include "manifest/app_manifest.hpp"
#include "manifest/asset_bundle.hpp"
#include "services/shell.hpp"

namespace morva::testing {

class FakeShell final : public services::Shell {
 public:
  FakeShell() : manifest_(std::move(*build_manifest(no_files()))) {}

  // Opens a window (and its page) labelled `label` with the given state.
  void open(const std::string& label, platform::WindowState state = {}) {
    platform_.windows[label] = state;
    pages_[label] = std::make_shared<FakePage>(label, platform::PageHooks{});
    window_tables_[label] = std::make_shared<ResourceTable>();
    page_tables_[label] = std::make_shared<ResourceTable>();
  }
  void close(const std::string& label) {
    platform_.windows.erase(label);
    pages_.erase(label);
    window_tables_.erase(label);
    page_tables_.erase(label);
  }

  const AppManifest& manifest() const override { return manifest_; }
  platform::Platform& platform() override { return platform_; }
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> out;
    for (const auto& [label, page] : pages_) out.push_back(label);
    return out;
  }
  std::shared_ptr<platform::Page> find_page(const std::string& label) const override {
    auto it = pages_.find(label);
    return it == pages_.end() ? nullptr : it->second;
  }
  ResourceTable& app_resources() override { return app_table_; }
  std::shared_ptr<ResourceTable> window_resources(const std::string& label) const override {
    auto it = window_tables_.find(label);
    return it == window_tables_.end() ? nullptr : it->second;
  }
  std::shared_ptr<ResourceTable> page_resources(const std::string& label) const override {
    auto it = page_tables_.find(label);
    return it == page_tables_.end() ? nullptr : it->second;
  }

  FakePlatform& fake() { return platform_; }
  FakePage& page(const std::string& label) { return *pages_.at(label); }

 private:
  static const AssetBundle& no_files() {
    static const AssetBundle bundle;
    return bundle;
  }

  AppManifest manifest_;
  FakePlatform platform_;
  std::map<std::string, std::shared_ptr<FakePage>> pages_;
  ResourceTable app_table_;
  std::map<std::string, std::shared_ptr<ResourceTable>> window_tables_;
  std::map<std::string, std::shared_ptr<ResourceTable>> page_tables_;
};

// What a call was answered with: the JSON value, or the error text; `handled` false when the
// service declined it.
struct CallResult {
  bool handled = false;
  bool ok = false;
  nlohmann::json value;
};

// Calls `command` of `service` from the page `label` with `arguments`.
template <class S>
CallResult call_service(S& service, const std::string& command, nlohmann::json arguments,
                        const std::string& label = "main") {
  auto reply = std::make_shared<std::optional<Reply>>();
  PageCall call;
  call.command = command;
  call.arguments = std::move(arguments);
  call.window_label = call.webview_label = label;
  call.reply = std::make_shared<ReplyChannel>([reply](Reply got) { *reply = std::move(got); });
  CallResult out;
  out.handled = service.handle(call) == Handled::kYes;
  if (!out.handled || !reply->has_value()) return out;
  out.ok = (*reply)->kind != Reply::Kind::kError;
  out.value = nlohmann::json::parse((*reply)->json);
  return out;
}

}  // namespace morva::testing
