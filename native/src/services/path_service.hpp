#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "calls/command_table.hpp"
#include "services/shell.hpp"
#include "services/xdg_dirs.hpp"

namespace morva::services {

// What the path commands read from the running process.
struct PathContext {
  std::string cwd;
  DirectorySources directories;
};

// The answer to one path command, or nullopt when `command` is not one of the service's.
std::optional<std::expected<nlohmann::json, std::string>> run_path_command(
    std::string_view command, const Arguments& arguments, const PathContext& context);

// The path service: text operations on POSIX paths and the user's and app's folders, the
// commands of run_path_command. Its page script publishes the separator and the path-list
// delimiter under the bridge's `plugins`.
class PathService final : public TableService {
 public:
  explicit PathService(Shell& shell);
  std::string_view name() const override { return "path"; }
  // Works out the home folder now, at start-up, so that no page call waits on the user database.
  std::expected<void, std::string> initialize(const nlohmann::json&) override;
  std::string page_script() const override;

 private:
  static std::vector<Command> commands(PathService* self);
  // The process's environment and working folder as they are now, and the home folder.
  PathContext context() const;
  Shell& shell_;
};

}  // namespace morva::services
