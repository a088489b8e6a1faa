#include "commands/greet.hpp"

#include "calls/command_args.hpp"

namespace morva {
namespace {

constexpr std::string_view kGreet = "greet";

}  // namespace

std::string greeting(std::string_view name) {
  return "Hello, " + std::string(name) + "! You've been greeted from C++!";
}

Handled program_commands(PageCall& call) {
  if (call.command != kGreet) return Handled::kNo;
  auto name = args::required_string(call.arguments, kGreet, "name", args::kBorrowedString);
  if (!name) {
    call.reply->fail(name.error());
  } else {
    call.reply->ok(greeting(*name));
  }
  return Handled::kYes;
}

}  // namespace morva
