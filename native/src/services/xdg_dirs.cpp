/*
 * Turns the folder names pages ask for into absolute paths, following the XDG base-directory and
 * user-dirs conventions. Every lookup reads through DirectorySources: the env callback for
 * variables, read_file for user-dirs.dirs, and fallback_home when HOME is missing or relative.
 * resolve_directory picks the base variable and default for each name, and user folders are parsed
 * out of user-dirs.dirs by user_dir_from_file. join_under then places a relative path inside a
 * resolved folder and refuses any path that climbs out of it.
 */
#include "services/xdg_dirs.hpp"

#include <algorithm>

#include "base/posix_path.hpp"

namespace morva::services {
namespace {

// A normalised absolute path without a trailing separator.
std::string tidy(std::string_view path) {
  std::string out = posix_path::normalize(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::string> absolute_env(const DirectorySources& s, std::string_view name) {
  // A source without an env callback acts as though no variable is set.
  if (!s.env) return std::nullopt;
  auto value = s.env(name);
  // The base-directory rules: a relative value is invalid and is ignored.
  if (!value || !posix_path::is_absolute(*value)) return std::nullopt;
  return tidy(*value);
}

std::string home_of(const DirectorySources& s) {
  if (auto home = absolute_env(s, "HOME")) return *home;
  // When HOME is not absolute and there is no fallback, home is the root folder.
  return tidy(s.fallback_home.empty() ? "/" : s.fallback_home);
}

// $VARIABLE when set to an absolute path, else the default under home.
std::string base_dir(const DirectorySources& s, std::string_view variable,
                     std::string_view default_under_home) {
  if (auto value = absolute_env(s, variable)) return *value;
  // With XDG_CACHE_HOME unset and HOME=/home/u, the cache base is /home/u/.cache.
  return tidy(home_of(s) + "/" + std::string(default_under_home));
}

struct UserDir {
  std::string_view name;      // as pages ask for it
  std::string_view key;       // XDG_<key>_DIR in user-dirs.dirs
  std::string_view fallback;  // under home, when the file does not say
};
constexpr UserDir kUserDirs[] = {
    {"desktop", "DESKTOP", "Desktop"},      {"document", "DOCUMENTS", "Documents"},
    {"download", "DOWNLOAD", "Downloads"},  {"music", "MUSIC", "Music"},
    {"picture", "PICTURES", "Pictures"},    {"public", "PUBLICSHARE", "Public"},
    {"template", "TEMPLATES", "Templates"}, {"video", "VIDEOS", "Videos"},
};

std::string user_dir(const DirectorySources& s, const UserDir& dir) {
  const std::string home = home_of(s);
  // user-dirs.dirs sits under the config base, so XDG_CONFIG_HOME moves it too. Without read_file,
  // a readable file or a usable line for this folder, the result is the default under home, such
  // as /home/u/Downloads.
  if (s.read_file) {
    const std::string file = base_dir(s, "XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs";
    if (auto text = s.read_file(file)) {
      if (auto path = user_dir_from_file(*text, dir.key, home)) return *path;
    }
  }
  return home + "/" + std::string(dir.fallback);
}

std::string known_names() {
  std::string out;
  // Builds the list for the unknown-directory error, in the order the names are listed.
  for (auto name : kDirectoryNames) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// The value of a shell assignment: a double-quoted text with backslash escapes, or a bare word.
std::optional<std::string> shell_value(std::string_view text) {
  std::string out;
  if (text.empty() || text.front() != '"') {
    // A bare word ends at the first blank or #, which drops a trailing comment; when there is
    // none, npos takes the rest of the line.
    const auto end = text.find_first_of(" \t#");
    return std::string(text.substr(0, end));
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return out;
    // A backslash makes the next character literal, so \" keeps a quote inside the value.
    if (c == '\\' && i + 1 < text.size()) {
      out.push_back(text[++i]);
      continue;
    }
    out.push_back(c);
  }
  return std::nullopt;  // no closing quote
}

}  // namespace

std::optional<std::string> user_dir_from_file(std::string_view text, std::string_view name,
                                              std::string_view home) {
  const std::string prefix = "XDG_" + std::string(name) + "_DIR=";
  std::optional<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // Leading blanks are skipped; a line of only blanks becomes empty and fails the prefix test.
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!line.starts_with(prefix)) continue;
    auto value = shell_value(line.substr(prefix.size()));
    // A line with an unclosed quote is skipped and the search goes on.
    if (!value) continue;
    // Only these two forms are allowed; anything else is ignored as the conventions say.
    if (*value == "$HOME" || value->starts_with("$HOME/")) {
      // With home /home/u, "$HOME/Music" loses its first five characters and leaves "/Music",
      // giving /home/u/Music, while "$HOME" alone gives home itself. "$HOMEX" matches neither test
      // and is ignored.
      found = tidy(std::string(home) + value->substr(5));
    } else if (posix_path::is_absolute(*value)) {
      found = tidy(*value);
    }
    // A later assignment wins, as when the shell reads the file.
  }
  return found;
}

std::expected<std::string, std::string> resolve_directory(std::string_view name,
                                                          const DirectorySources& s) {
  const std::string id = s.app_identifier;
  // App folders add the identifier under their base folder, and appData and appLocalData give the
  // same path. With XDG_DATA_HOME unset and home /home/u, that path is /home/u/.local/share/
  // followed by the identifier.
  if (name == "appData" || name == "appLocalData") {
    return base_dir(s, "XDG_DATA_HOME", ".local/share") + "/" + id;
  }
  if (name == "appConfig") return base_dir(s, "XDG_CONFIG_HOME", ".config") + "/" + id;
  if (name == "appCache") return base_dir(s, "XDG_CACHE_HOME", ".cache") + "/" + id;
  if (name == "appLog") return base_dir(s, "XDG_STATE_HOME", ".local/state") + "/" + id + "/logs";
  if (name == "data" || name == "localData") return base_dir(s, "XDG_DATA_HOME", ".local/share");
  if (name == "config") return base_dir(s, "XDG_CONFIG_HOME", ".config");
  if (name == "cache") return base_dir(s, "XDG_CACHE_HOME", ".cache");
  if (name == "font") return base_dir(s, "XDG_DATA_HOME", ".local/share") + "/fonts";
  if (name == "home") return home_of(s);
  if (name == "executable") return base_dir(s, "XDG_BIN_HOME", ".local/bin");
  if (name == "temp") {
    // TMPDIR counts only when it is absolute; otherwise the answer is /tmp.
    if (auto tmp = absolute_env(s, "TMPDIR")) return *tmp;
    return std::string("/tmp");
  }
  if (name == "runtime") {
    // The runtime folder has no default under home, so it is an error when the variable is absent.
    if (auto runtime = absolute_env(s, "XDG_RUNTIME_DIR")) return *runtime;
    return std::unexpected(
        std::string("the runtime folder is unknown: XDG_RUNTIME_DIR is not set"));
  }
  // User folders are matched only after the base names above.
  for (const auto& dir : kUserDirs) {
    if (name == dir.name) return user_dir(s, dir);
  }
  if (name == "resource") {
    return std::unexpected(std::string(
        "Morva keeps its resources inside the program; there is no resource directory"));
  }
  return std::unexpected("unknown directory `" + std::string(name) +
                         "`; expected one of: " + known_names());
}

std::expected<std::string, std::string> join_under(const std::string& directory,
                                                   std::string_view path) {
  // Absolute paths are refused before any normalising.
  if (posix_path::is_absolute(path)) {
    return std::unexpected("the path `" + std::string(path) +
                           "` is absolute; give one relative to the directory");
  }
  const std::string inside = posix_path::normalize(path);
  // The test runs on the normalised form, so a path that leads out only after its dot-dot steps
  // are folded is caught as well.
  if (inside == ".." || inside.starts_with("../")) {
    return std::unexpected("the path `" + std::string(path) + "` leads out of the directory");
  }
  // A path that comes down to the folder itself gives back the folder unchanged, with no separator
  // added.
  if (inside == "." || inside == "./") return directory;
  return posix_path::join({directory, inside});
}

}  // namespace morva::services
