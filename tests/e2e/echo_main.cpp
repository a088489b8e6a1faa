// The program with one extra command for end-to-end tests: `echo` answers with its arguments
// object, so a test can have the host send a reply of any size and shape back to the page.
#include "calls/command_table.hpp"
#include "lib.hpp"

namespace {

morva::Answer echo(const morva::PageCall& call) {
  if (const auto* bytes = std::get_if<morva::Bytes>(&call.arguments)) return *bytes;
  return std::get<nlohmann::json>(call.arguments);
}

morva::Handled extra_commands(morva::PageCall& call) {
  static const morva::CommandTable table({{"echo", echo}});
  return table.dispatch(call);
}

}  // namespace

int main() { morva::run_with_extra_commands(extra_commands); }
