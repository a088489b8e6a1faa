#pragma once

#include <functional>
#include <optional>
#include <string>

namespace morva {

// The user's home folder: HOME when it names an absolute path, otherwise the user database's
// entry when it names one (asked only then), otherwise none.
std::optional<std::string> choose_home(
    const char* env_home, const std::function<std::optional<std::string>()>& user_database);

// The user's home folder, worked out on first use from the process's HOME and user database and
// kept for the rest of the process: neither changes while Morva runs, and the user database may
// be a network look-up. Safe from any thread.
const std::optional<std::string>& home_directory();

}  // namespace morva
