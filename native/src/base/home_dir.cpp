/*
 * Finds the home folder once, preferring an absolute HOME and falling back to the password
 * database through getpwuid_r.
 */
#include "base/home_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace morva {
namespace {

std::optional<std::string> home_from_user_database() {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 when there is no fixed limit, and 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::string> choose_home(
    const char* env_home, const std::function<std::optional<std::string>()>& user_database) {
  // An empty or relative HOME is ignored: HOME="home/x" falls through to the database.
  if (env_home != nullptr && env_home[0] == '/') return std::string(env_home);
  auto from_database = user_database();
  if (from_database && from_database->starts_with('/')) return from_database;
  return std::nullopt;
}

const std::optional<std::string>& home_directory() {
  // A function-local static is set up once, even when several threads make the first call
  // together.
  static const std::optional<std::string> home =
      choose_home(std::getenv("HOME"), home_from_user_database);
  return home;
}

}  // namespace morva
