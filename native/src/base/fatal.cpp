/*
 * Prints a last message and ends the process at once; the flush is needed because _Exit skips
 * stdio flushing.
 */
#include "base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace morva {

void fatal(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace morva
