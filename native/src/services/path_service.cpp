/*
 * Runs path string operations for pages and exposes the path separator and delimiter to page
 * scripts. A single table, `kPathCommands`, drives both `run_path_command` and the service's own
 * command list, so the two always offer the same names. Each call gets a fresh PathContext holding
 * the current directory, an environment lookup, a fallback home, a file reader and the app
 * identifier. Because that context is rebuilt for every call, later changes to the working
 * directory or the environment show up in the results.
 */
#include "services/path_service.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/home_dir.hpp"
#include "base/json_text.hpp"
#include "base/names.hpp"
#include "base/posix_path.hpp"
#include "base/try.hpp"
#include "calls/command_args.hpp"

namespace morva::services {
namespace {

using nlohmann::json;
using PathAnswer = std::expected<json, std::string>;

// user-dirs.dirs is a few lines; anything much larger is not one.
constexpr std::streamsize kMaxUserDirsFile = 64 * 1024;

// Reads at most 64 KiB and silently drops anything beyond that. An empty optional means only that
// the file could not be opened; an empty file gives an empty string.
std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxUserDirsFile, '\0');
  in.read(text.data(), kMaxUserDirsFile);
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The buffer starts at 4096 bytes and doubles while `getcwd` reports ERANGE. After the 2 MiB
// attempt it gives up and answers "/". Any other error answers "/" at once.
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

std::expected<std::string, std::string> path_of(const Arguments& arguments,
                                                std::string_view command) {
  return args::required_string(arguments, command, "path");
}

// One path command: the call's arguments and command name, and what it reads of the process.
using PathStep = PathAnswer (*)(const Arguments&, std::string_view command, const PathContext&);

PathAnswer join(const Arguments& arguments, std::string_view command, const PathContext&) {
  return posix_path::join(MORVA_TRY(paths_of(arguments, command)));
}

PathAnswer resolve(const Arguments& arguments, std::string_view command,
                   const PathContext& context) {
  return posix_path::resolve(context.cwd, MORVA_TRY(paths_of(arguments, command)));
}

PathAnswer normalize(const Arguments& arguments, std::string_view command, const PathContext&) {
  return posix_path::normalize(MORVA_TRY(path_of(arguments, command)));
}

PathAnswer dirname(const Arguments& arguments, std::string_view command, const PathContext&) {
  return posix_path::dirname(MORVA_TRY(path_of(arguments, command)));
}

PathAnswer extname(const Arguments& arguments, std::string_view command, const PathContext&) {
  return posix_path::extname(MORVA_TRY(path_of(arguments, command)));
}

PathAnswer is_absolute(const Arguments& arguments, std::string_view command, const PathContext&) {
  return posix_path::is_absolute(MORVA_TRY(path_of(arguments, command)));
}

// `ext` is optional; when given, it is passed to `posix_path::basename` along with the path.
PathAnswer basename(const Arguments& arguments, std::string_view command, const PathContext&) {
  const std::string path = MORVA_TRY(path_of(arguments, command));
  const auto ext = MORVA_TRY(args::optional_string(arguments, command, "ext"));
  return posix_path::basename(path, ext);
}

// Resolves a named directory through the context's directories. An absent or empty `path` answers
// the directory itself. Otherwise the path is joined beneath it through `join_under`.
PathAnswer resolve_directory(const Arguments& arguments, std::string_view command,
                             const PathContext& context) {
  const std::string directory = MORVA_TRY(args::required_string(arguments, command, "directory"));
  const auto path = MORVA_TRY(args::optional_string(arguments, command, "path"));
  std::string folder = MORVA_TRY(services::resolve_directory(directory, context.directories));
  if (!path || path->empty()) return folder;
  return join_under(folder, *path);
}

struct PathCommand {
  std::string_view name;
  PathStep run;
};

constexpr PathCommand kPathCommands[] = {
    {"join", join},           {"resolve", resolve},
    {"normalize", normalize}, {"dirname", dirname},
    {"extname", extname},     {"is_absolute", is_absolute},
    {"basename", basename},   {"resolve_directory", resolve_directory},
};

}  // namespace

// Searches the table by name. It answers nullopt for an unknown command, which callers can tell
// apart from a command that ran and failed.
std::optional<PathAnswer> run_path_command(std::string_view command, const Arguments& arguments,
                                           const PathContext& context) {
  for (const auto& path_command : kPathCommands) {
    if (path_command.name == command) return path_command.run(arguments, command, context);
  }
  return std::nullopt;
}

PathService::PathService(Shell& shell) : TableService(commands(this)), shell_(shell) {}

// Each command captures the step's function pointer and `self`, and builds a new context each time
// it is called.
std::vector<Command> PathService::commands(PathService* self) {
  std::vector<Command> out;
  for (const auto& path_command : kPathCommands) {
    out.push_back(
        {path_command.name, [self, run = path_command.run](const PageCall& call) -> Answer {
           return run(call.arguments, call.command, self->context());
         }});
  }
  return out;
}

std::expected<void, std::string> PathService::initialize(const json&) {
  (void)home_directory();
  return {};
}

// When `home_directory` gives nothing, the fallback home is "/".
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

// Defines `sep` and `delimiter` on the bridge's `plugins` object, which must already exist when
// this runs. `defineProperty` without `writable` or `configurable` leaves the property fixed, and
// the object it holds is frozen, so page code cannot change either.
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
