#pragma once

#include <string_view>

namespace morva {

// Exit status of a start-up failure or of a fatal error inside the event loop.
inline constexpr int kFatalExitStatus = 101;

// The one place where Morva gives up: writes `message` and a newline to standard error and ends
// the process with status 101, without running the Exit clean-up.
[[noreturn]] void fatal(std::string_view message);

}  // namespace morva
