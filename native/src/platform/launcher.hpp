#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morva::platform {

// Hands URLs and files to the desktop. Called from worker threads: each call blocks only the
// worker it runs on. Failures are the texts a page is answered with.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Opens `target` with its default handler, detached, succeeding once the handler's launcher
  // has started; or, with an application named, runs that application on the target and waits
  // for it.
  virtual std::expected<void, std::string> open(const std::string& target,
                                                const std::optional<std::string>& with_app) = 0;
  // Asks the desktop's file manager to show the items (file URIs) selected; succeeds at once
  // when there are none. Fails when no file manager answers, or the one that does refuses.
  virtual std::expected<void, std::string> show_items(
      const std::vector<std::string>& file_uris) = 0;
};

// The desktop's launcher: xdg-open and the file manager's ShowItems over the session bus.
std::shared_ptr<Launcher> make_system_launcher();

}  // namespace morva::platform
