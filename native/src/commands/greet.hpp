#pragma once

#include <string>
#include <string_view>

#include "commands/command_router.hpp"

namespace morva {

// The program's command table: `greet` and nothing else. Names are compared byte for byte.
Handled program_commands(PageCall& call);

// The greeting for `name`, inserted exactly as given.
std::string greeting(std::string_view name);

}  // namespace morva
