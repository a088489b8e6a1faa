/*
 * Builds the one-line failure report for guarded(), putting the whole line together first and
 * writing it with a single fputs.
 */
#include "base/guard.hpp"

#include <cstdio>
#include <string>

#include "base/names.hpp"

namespace morva {

void report_exception(std::string_view where, std::string_view what) noexcept {
  try {
    const std::string line = std::string(names::kShellWord) + ": " + std::string(where) +
                             " failed: " + std::string(what) + "\n";
    std::fputs(line.c_str(), stderr);
  } catch (...) {
    std::fputs("Morva: a callback failed and the report could not be built\n", stderr);
  }
}

}  // namespace morva
