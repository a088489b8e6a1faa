#pragma once

// A shell for the built-in services without an application around them: a manifest, the fake
// platform, pages by label and the three resource tables, and a record of what the services
// asked of it.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "fake_platform.hpp"
#include "manifest/app_manifest.hpp"
#include "services/shell.hpp"

namespace morva::testing {

inline const AssetBundle& no_files() {
  static const AssetBundle bundle;
  return bundle;
}

class ServicesShell final : public services::Shell {
 public:
  ServicesShell() : manifest_(std::move(*build_manifest(no_files()))) { open_page("main"); }

  // Opens a window labelled `label`, in `state`, with its page.
  std::shared_ptr<FakePage> open(const std::string& label, platform::WindowState state = {}) {
    fake_platform.windows[label] = state;
    return open_page(label);
  }
  void close(const std::string& label) {
    fake_platform.windows.erase(label);
    close_page(label);
  }
  FakePlatform& fake() { return fake_platform; }

  std::shared_ptr<FakePage> open_page(const std::string& label) {
    auto page = std::make_shared<FakePage>(label, platform::PageHooks{}, "morva://localhost/");
    pages[label] = {page, std::make_shared<ResourceTable>()};
    window_tables[label] = std::make_shared<ResourceTable>();
    return page;
  }
  void close_page(const std::string& label) {
    pages.erase(label);
    window_tables.erase(label);
  }
  std::shared_ptr<FakePage> page(const std::string& label) const {
    auto it = pages.find(label);
    return it == pages.end() ? nullptr : it->second.page;
  }

  const AppManifest& manifest() const override { return manifest_; }
  platform::Platform& platform() override { return fake_platform; }
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> out;
    for (const auto& [label, record] : pages) out.push_back(label);
    return out;
  }
  std::shared_ptr<platform::Page> find_page(const std::string& label) const override {
    return page(label);
  }
  ResourceTable& app_resources() override { return app_table; }
  std::shared_ptr<ResourceTable> window_resources(const std::string& label) const override {
    auto it = window_tables.find(label);
    return it == window_tables.end() ? nullptr : it->second;
  }
  std::shared_ptr<ResourceTable> page_resources(const std::string& label) const override {
    auto it = pages.find(label);
    return it == pages.end() ? nullptr : it->second.resources;
  }
  void set_close_guard(CloseGuard guard) override { close_guard = std::move(guard); }
  void close_window(const std::string& label) override { closed_windows.push_back(label); }

  struct PageRecord {
    std::shared_ptr<FakePage> page;
    std::shared_ptr<ResourceTable> resources;
  };
  AppManifest manifest_;
  FakePlatform fake_platform;
  std::map<std::string, PageRecord> pages;
  std::map<std::string, std::shared_ptr<ResourceTable>> window_tables;
  ResourceTable app_table;
  CloseGuard close_guard;
  std::vector<std::string> closed_windows;
};

// One call to a service from the page labelled `label`, and what it was answered.
struct ServiceCall {
  PageCall call;
  std::shared_ptr<std::optional<Reply>> reply = std::make_shared<std::optional<Reply>>();
  // Whether the service took the call (false: it declined it).
  bool handled = false;

  ServiceCall(std::string command, Arguments arguments, std::string label = "main") {
    call.command = std::move(command);
    call.arguments = std::move(arguments);
    call.window_label = call.webview_label = std::move(label);
    call.url = "morva://localhost/";
    call.document = std::string(kDocument);
    call.reply = std::make_shared<ReplyChannel>([r = reply](Reply got) { *r = std::move(got); });
  }
  bool answered() const { return reply->has_value(); }
  bool ok() const { return answered() && (*reply)->kind != Reply::Kind::kError; }
  // The JSON value answered, success or error.
  nlohmann::json value() const {
    if (!answered() || (*reply)->kind == Reply::Kind::kBytes) return nullptr;
    return nlohmann::json::parse((*reply)->json);
  }
  // The error text, or "" for a success.
  std::string error() const { return ok() || !answered() ? "" : value().get<std::string>(); }
};

// Offers `command` to `service` from the page `label`, which may decline it.
template <class S>
ServiceCall attempt(S& service, std::string command, Arguments arguments,
                    std::string label = "main") {
  ServiceCall call(std::move(command), std::move(arguments), std::move(label));
  call.handled = service.handle(call.call) == Handled::kYes;
  return call;
}

// Runs `command` on `service` from the page `label`; the call must be taken.
template <class S>
ServiceCall run(S& service, std::string command, Arguments arguments, std::string label = "main") {
  ServiceCall call = attempt(service, std::move(command), std::move(arguments), std::move(label));
  EXPECT_TRUE(call.handled) << call.call.command;
  return call;
}

}  // namespace morva::testing
