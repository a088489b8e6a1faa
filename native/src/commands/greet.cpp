/*
 * Answers the `greet` command with a greeting built from its required `name` argument, routing
 * calls through a one-entry table.
 */
#include "commands/greet.hpp"

#include "base/try.hpp"
#include "calls/command_args.hpp"
#include "calls/command_table.hpp"

namespace morva {
namespace {

constexpr std::string_view kGreet = "greet";

Answer greet(const PageCall& call) {
  return greeting(
      MORVA_TRY(args::required_string(call.arguments, kGreet, "name", args::kBorrowedString)));
}

}  // namespace

std::string greeting(std::string_view name) {
  return "Hello, " + std::string(name) + "! You've been greeted from C++!";
}

Handled program_commands(PageCall& call) {
  // Built once, on the first call.
  static const CommandTable table({{kGreet, greet}});
  return table.dispatch(call);
}

}  // namespace morva
