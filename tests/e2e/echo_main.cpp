// The program with one extra command for end-to-end tests: `echo` answers with its arguments
// object, so a test can have the host send a reply of any size and shape back to the page.
#include "lib.hpp"

namespace {

morva::Handled echo(morva::PageCall& call) {
  if (call.command != "echo") return morva::Handled::kNo;
  if (const auto* value = std::get_if<nlohmann::json>(&call.arguments)) {
    call.reply->ok(*value);
  } else {
    call.reply->ok_bytes(std::get<morva::Bytes>(call.arguments));
  }
  return morva::Handled::kYes;
}

}  // namespace

int main() { morva::run_with_extra_commands(echo); }
