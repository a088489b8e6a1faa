#include "services/path_service.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/home_dir.hpp"
#include "base/json_text.hpp"
#include "base/names.hpp"
#include "base/posix_path.hpp"
#include "calls/command_args.hpp"

namespace morva::services {
namespace {

using nlohmann::json;
using Answer = std::expected<json, std::string>;

// user-dirs.dirs is a few lines; anything much larger is not one.
constexpr std::streamsize kMaxUserDirsFile = 64 * 1024;

std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxUserDirsFile, '\0');
  in.read(text.data(), kMaxUserDirsFile);
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string current_directory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::expected<std::vector<std::string>, std::string> paths_of(const Arguments& arguments,
                                                              std::string_view command) {
  return args::required_string_list(arguments, command, "paths");
}

Answer path_text(const Arguments& arguments, std::string_view command,
                 std::string (*operation)(std::string_view)) {
  auto path = args::required_string(arguments, command, "path");
  if (!path) return std::unexpected(path.error());
  return operation(*path);
}

Answer resolve_directory(const Arguments& arguments, const PathContext& context) {
  constexpr std::string_view kCommand = "resolve_directory";
  auto directory = args::required_string(arguments, kCommand, "directory");
  if (!directory) return std::unexpected(directory.error());
  auto path = args::optional_string(arguments, kCommand, "path");
  if (!path) return std::unexpected(path.error());
  auto folder = services::resolve_directory(*directory, context.directories);
  if (!folder) return std::unexpected(folder.error());
  if (!*path || (*path)->empty()) return *folder;
  auto joined = join_under(*folder, **path);
  if (!joined) return std::unexpected(joined.error());
  return *joined;
}

}  // namespace

std::optional<Answer> run_path_command(std::string_view command, const Arguments& arguments,
                                       const PathContext& context) {
  if (command == "join" || command == "resolve") {
    auto paths = paths_of(arguments, command);
    if (!paths) return std::unexpected(paths.error());
    if (command == "join") return posix_path::join(*paths);
    return posix_path::resolve(context.cwd, *paths);
  }
  if (command == "normalize") {
    return path_text(arguments, command,
                     [](std::string_view p) { return posix_path::normalize(p); });
  }
  if (command == "dirname") {
    return path_text(arguments, command, [](std::string_view p) { return posix_path::dirname(p); });
  }
  if (command == "extname") {
    return path_text(arguments, command, [](std::string_view p) { return posix_path::extname(p); });
  }
  if (command == "is_absolute") {
    auto path = args::required_string(arguments, command, "path");
    if (!path) return std::unexpected(path.error());
    return posix_path::is_absolute(*path);
  }
  if (command == "basename") {
    auto path = args::required_string(arguments, command, "path");
    if (!path) return std::unexpected(path.error());
    auto ext = args::optional_string(arguments, command, "ext");
    if (!ext) return std::unexpected(ext.error());
    return posix_path::basename(*path, *ext);
  }
  if (command == "resolve_directory") return resolve_directory(arguments, context);
  return std::nullopt;
}

std::expected<void, std::string> PathService::initialize(const json&) {
  (void)home_directory();
  return {};
}

PathContext PathService::context() const {
  PathContext c;
  c.cwd = current_directory();
  c.directories.env = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  c.directories.fallback_home = home_directory().value_or("/");
  c.directories.read_file = read_small_file;
  c.directories.app_identifier = shell_.manifest().settings.app_identifier;
  return c;
}

Handled PathService::handle(PageCall& call) {
  auto answer = run_path_command(call.command, call.arguments, context());
  if (!answer) return Handled::kNo;
  call.reply->settle(*answer);
  return Handled::kYes;
}

std::string PathService::page_script() const {
  // Page code reads these synchronously, so they are there before any of its scripts runs.
  return ";(function () {\n"
         "  'use strict'\n"
         "  const plugins = window[" +
         json_quote(names::kBridgeObject) +
         "].plugins\n"
         "  Object.defineProperty(plugins, 'path', {\n"
         "    value: Object.freeze({ sep: " +
         json_quote(std::string(1, posix_path::kSeparator)) +
         ", delimiter: " + json_quote(std::string(1, posix_path::kDelimiter)) +
         " }),\n"
         "    enumerable: true\n"
         "  })\n"
         "})()\n";
}

}  // namespace morva::services
