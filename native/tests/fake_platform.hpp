#pragma once

// Test doubles for the platform seam: a loop that runs posted work when told to, pages that
// record the scripts evaluated in them, and a responder that keeps its one response.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/launcher.hpp"
#include "platform/platform.hpp"

namespace morva::testing {

// A random source that always gives the same bytes, for an AppBuilder in tests.
inline std::expected<void, std::string> fixed_random(std::span<std::uint8_t> out) {
  for (auto& b : out) b = 0x42;
  return {};
}

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A document id, as a page's bridge script draws one.
inline constexpr std::string_view kDocument = "0123456789abcdef0123456789abcdef";

// A message as the backend hands it over, from a page whose main frame last committed
// `committed_url` (the `generation`th document it showed).
inline platform::IpcMessage message(std::string text,
                                    std::string committed_url = "https://chat.example/chat.html",
                                    std::uint64_t generation = 1) {
  return {.text = std::move(text),
          .too_large = false,
          .sender = {.committed_url = std::move(committed_url), .generation = generation}};
}
inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class FakePage final : public platform::Page {
 public:
  FakePage(std::string label, platform::PageHooks hooks, std::string url = "")
      : label_(std::move(label)), hooks(std::move(hooks)), current_url(std::move(url)) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  std::string committed_url() const override { return current_url; }
  void evaluate_script(const std::string& script) override { evaluated.push_back(script); }
  void reload() override { ++reloads; }
  void close_window() override { ++windows_closed; }

  std::string label_;
  platform::PageHooks hooks;
  std::string current_url;
  std::vector<std::string> evaluated;
  int reloads = 0;
  int windows_closed = 0;
};

class FakeResponder final : public platform::Responder {
 public:
  void respond(platform::Response r) override {
    std::lock_guard lock(mutex);
    ++count;
    response = std::move(r);
  }
  std::optional<platform::Response> get() {
    std::lock_guard lock(mutex);
    return response;
  }
  std::mutex mutex;
  int count = 0;
  std::optional<platform::Response> response;
};

class FakePlatform final : public platform::Platform {
 public:
  void post_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    std::lock_guard lock(mutex);
    delayed.emplace_back(delay, std::move(work));
  }
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(work));
  }
  // The thread that plays the main loop's, if a test names one.
  std::optional<std::thread::id> loop_thread;
  bool on_loop_thread() const override { return loop_thread == std::this_thread::get_id(); }
  // Runs posted work until none is left.
  void drain() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex);
        if (posted.empty()) return;
        work = std::move(posted.front());
        posted.pop_front();
      }
      work();
    }
  }
  int run(platform::EventSink& sink) override {
    sink.on_ready();
    sink.on_exit();
    return exit_status.value_or(0);
  }
  std::expected<std::shared_ptr<platform::Page>, std::string> create_window(
      const platform::WindowSpec& spec) override {
    created.push_back(spec.settings->label);
    specs.push_back(spec);
    if (fail_window_creation) return std::unexpected(std::string("the window system said no"));
    auto page = std::make_shared<FakePage>(spec.settings->label, spec.hooks, spec.start_url);
    pages.push_back(page);
    return page;
  }
  void exit(int status) override {
    if (!exit_status) exit_status = status;
  }
  void set_menu(const platform::MenuBarSpec& spec) override { menu = spec; }
  platform::LocaleVariables locale_variables() const override { return locale; }
  // A stand-in format: "FAKE" + width and height as one byte each, then the RGBA pixels.
  std::expected<platform::RgbaImage, std::string> decode_image(
      const Bytes& encoded, std::uint32_t max_side) const override {
    if (encoded.size() < 6 || std::string(encoded.begin(), encoded.begin() + 4) != "FAKE") {
      return std::unexpected(std::string("unknown image format"));
    }
    const std::uint32_t width = encoded[4];
    const std::uint32_t height = encoded[5];
    if (width > max_side || height > max_side) return std::unexpected(std::string("too large"));
    return platform::RgbaImage{Bytes(encoded.begin() + 6, encoded.end()), width, height};
  }

  void show_launcher_badge(const platform::LauncherBadge& badge) override {
    badges.push_back(badge);
  }

  // Window facts: `windows` holds what each label reports.
  std::optional<platform::WindowState> window_state(const std::string& label) const override {
    auto it = windows.find(label);
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }
  std::vector<platform::MonitorInfo> monitors() const override { return monitor_list; }
  std::optional<platform::MonitorInfo> window_monitor(const std::string& label) const override {
    if (!windows.contains(label) || monitor_list.empty()) return std::nullopt;
    return monitor_list.front();
  }
  std::optional<platform::PixelPoint> cursor_position() const override { return cursor; }
  bool toggle_maximize(const std::string& label) override {
    auto it = windows.find(label);
    if (it == windows.end()) return false;
    if (it->second.resizable) it->second.maximized = !it->second.maximized;
    return true;
  }
  bool start_dragging(const std::string& label) override {
    dragged.push_back(label);
    return windows.contains(label);
  }
  bool popup_menu(const std::string& label, const platform::MenuPopupSpec& spec) override {
    if (!windows.contains(label)) return false;
    popups.emplace_back(label, spec);
    return true;
  }

  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
  std::vector<std::string> created;
  std::vector<platform::WindowSpec> specs;
  std::vector<std::shared_ptr<FakePage>> pages;
  std::optional<int> exit_status;
  std::optional<platform::MenuBarSpec> menu;
  platform::LocaleVariables locale = {.language = "en_GB:en", .lang = "en_GB.UTF-8"};
  bool fail_window_creation = false;
  std::vector<platform::LauncherBadge> badges;  // what the launcher was told, in order

  std::map<std::string, platform::WindowState> windows;
  std::vector<platform::MonitorInfo> monitor_list;
  std::optional<platform::PixelPoint> cursor;
  std::vector<std::string> dragged;
  std::vector<std::pair<std::string, platform::MenuPopupSpec>> popups;
};

// Records what would have been opened or revealed, and answers with a set failure if any.
// Safe to call from worker threads.
class FakeLauncher final : public platform::Launcher {
 public:
  struct Opened {
    std::string target;
    std::optional<std::string> with_app;
    bool operator==(const Opened&) const = default;
  };
  std::expected<void, std::string> open(const std::string& target,
                                        const std::optional<std::string>& with_app) override {
    std::lock_guard lock(mutex);
    opened.push_back({target, with_app});
    if (failure) return std::unexpected(*failure);
    return {};
  }
  std::expected<void, std::string> show_items(const std::vector<std::string>& uris) override {
    std::lock_guard lock(mutex);
    revealed.push_back(uris);
    if (show_failure) return std::unexpected(*show_failure);
    return {};
  }

  std::mutex mutex;
  std::vector<Opened> opened;
  std::vector<std::vector<std::string>> revealed;  // the file URIs of each show_items
  std::optional<std::string> failure;              // of open
  std::optional<std::string> show_failure;         // of show_items: no file manager
};

}  // namespace morva::testing
