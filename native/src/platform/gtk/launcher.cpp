#include <filesystem>

#include "base/process.hpp"
#include "platform/gtk/file_manager.hpp"
#include "platform/launcher.hpp"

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

  std::expected<void, std::string> reveal(const std::vector<std::string>& canonical_paths) override {
    if (canonical_paths.empty()) return {};
    auto shown = gtk::show_items(canonical_paths);
    if (shown) return {};
    // No file manager on the bus: the first item's folder, opened by its default handler, is
    // the nearest thing to showing it.
    const std::string folder =
        std::filesystem::path(canonical_paths.front()).parent_path().string();
    auto opened = process::start_detached({kOpener, folder.empty() ? "/" : folder});
    if (opened) return {};
    return std::unexpected(opened.error());
  }
};

}  // namespace

std::shared_ptr<Launcher> make_system_launcher() { return std::make_shared<SystemLauncher>(); }

}  // namespace morva::platform
