#pragma once

#include "command_router.hpp"

namespace morva {

// The program's command table: `greet` and nothing else.
Handled program_commands(PageCall& call);

}  // namespace morva
