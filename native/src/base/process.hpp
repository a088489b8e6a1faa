#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

// Starting other programs from an argument list. No shell is ever involved, so no text from a
// page can change what runs; standard input, output and error are on /dev/null.
namespace morva::process {

inline constexpr std::string_view kNulByteText = "nul byte found in provided data";

// The system's description of `error` followed by " (os error N)".
std::string os_error_text(int error);

// Starts `argv[0]` (a path) with `argv` so that it outlives nothing of ours: an intermediate
// process starts it in a session of its own and exits at once, so the program is never our
// child and never a zombie of ours. Returns once the program has been executed; a failure to
// execute it (a missing program, say) comes back as its os error text.
std::expected<void, std::string> start_detached(const std::vector<std::string>& argv);

// Runs `argv[0]` (looked up in the system's program folders when it has no "/") with `argv` and
// waits for it.
// A non-zero exit fails with "Launcher \"prog\" \"arg\" ... failed with exit status: N".
std::expected<void, std::string> run_and_wait(const std::vector<std::string>& argv);

// Keeps an environment variable that Morva set for itself (how GTK draws its own window, say)
// out of every program started from now on: those programs are the user's, not Morva's.
void keep_from_programs(const std::string& name);

}  // namespace morva::process
