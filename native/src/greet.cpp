/*
 * Declines every call it is given, so this table takes no command.
 */
#include "greet.hpp"

namespace morva {

Handled program_commands(PageCall&) { return Handled::kNo; }

}  // namespace morva
