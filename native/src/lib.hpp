#pragma once

#include "calls/service.hpp"

namespace morva {

// Starts Morva: builds the application, runs the event loop and ends the process from inside it
// (status 0 on a normal end, 101 when start-up fails). Command-line arguments are ignored.
[[noreturn]] void run();

// The same with commands of a test build's own, tried after the program's. The shipped program
// never calls this.
using ExtraCommands = Handled (*)(PageCall& call);
[[noreturn]] void run_with_extra_commands(ExtraCommands extra);

}  // namespace morva
