// The message reader: the text a page posts to the message handler. A message that reads as a
// call is answered with its own arguments, and the script that settles it must carry them intact.

#include "bridge/ipc_request.hpp"
#include "fuzz_input.hpp"
#include "reply_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morva;
  const auto call = bridge::read_message_call(fuzz::as_text(data, size));
  if (!call) {
    fuzz::check(!call.error().empty(), "a refusal says why");
    return 0;
  }
  fuzz::check(std::holds_alternative<nlohmann::json>(call->arguments),
              "a message carries JSON arguments");

  fuzz::answer_with_arguments(*call);
  return 0;
}
