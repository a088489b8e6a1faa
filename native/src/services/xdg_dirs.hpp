#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the desktop keeps a user's files, by the XDG base-directory and user-directory
// conventions. Platform-free: the environment and the user-dirs file come in as values.
namespace morva::services {

// An environment variable's value; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The folder names pages ask for, in the order the API reference lists them.
inline constexpr std::string_view kDirectoryNames[] = {
    "appData",  "appConfig", "appCache",  "appLocalData", "appLog",   "data",
    "config",   "cache",     "localData", "home",         "desktop",  "document",
    "download", "music",     "picture",   "public",       "template", "video",
    "font",     "temp",      "runtime",   "executable"};

// What resolving a folder needs to know.
struct DirectorySources {
  EnvLookup env;
  // The user's home folder, used when HOME is unset or not absolute (from the user database).
  std::string fallback_home;
  // The text of $XDG_CONFIG_HOME/user-dirs.dirs, or nullopt when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  std::string app_identifier;
};

// The user-dirs.dirs entries: XDG_<NAME>_DIR="$HOME/..." or an absolute path, shell-quoted.
// Gives the path for `name` ("DESKTOP", "DOWNLOAD", ...), or nullopt when the text does not set
// it (or sets it to something that is neither).
std::optional<std::string> user_dir_from_file(std::string_view text, std::string_view name,
                                              std::string_view home);

// The absolute path of the folder named `name` (one of kDirectoryNames), or why there is none.
std::expected<std::string, std::string> resolve_directory(std::string_view name,
                                                          const DirectorySources& sources);

// `directory` with the relative `path` under it. A path that is absolute or climbs out of the
// folder with ".." is refused.
std::expected<std::string, std::string> join_under(const std::string& directory,
                                                   std::string_view path);

}  // namespace morva::services
