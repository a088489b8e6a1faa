#include "platform/launcher.hpp"

#include "base/process.hpp"
#include "platform/gtk/file_manager.hpp"

namespace morva::platform {
namespace {

constexpr const char* kOpener = "/usr/bin/xdg-open";

// An argument that begins with "-" would be read as an option by the program it is given to;
// "./" in front names the same relative path and is never an option.
std::string as_operand(const std::string& target) {
  return !target.empty() && target.front() == '-' ? "./" + target : target;
}

class SystemLauncher final : public Launcher {
 public:
  std::expected<void, std::string> open(const std::string& target,
                                        const std::optional<std::string>& with_app) override {
    if (with_app) return process::run_and_wait({*with_app, as_operand(target)});
    return process::start_detached({kOpener, as_operand(target)});
  }

  std::expected<void, std::string> show_items(const std::vector<std::string>& file_uris) override {
    // A file manager asked to show nothing may still open a window.
    if (file_uris.empty()) return {};
    return gtk::show_items(file_uris);
  }
};

}  // namespace

std::shared_ptr<Launcher> make_system_launcher() { return std::make_shared<SystemLauncher>(); }

}  // namespace morva::platform
