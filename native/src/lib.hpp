#pragma once

namespace morva {

// Starts Morva: builds the application, runs the event loop and ends the process from inside it
// (status 0 on a normal end, 101 when start-up fails). Command-line arguments are ignored.
[[noreturn]] void run();

}  // namespace morva
