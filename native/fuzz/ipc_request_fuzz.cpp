// The scheme request reader and the reply path behind it. The input is a request laid out as
// text: the URI on the first line, then "Name: value" header lines up to an empty line, then the
// body. A request that reads as a call is answered with its own arguments, encoded for both
// transports, as the echo command of the test build does.

#include "base/text.hpp"
#include "bridge/ipc_request.hpp"
#include "fuzz_input.hpp"
#include "reply_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morva;
  std::string_view in = fuzz::as_text(data, size);
  platform::SchemeRequest request;
  request.method = "POST";
  request.uri = std::string(fuzz::next_line(in));
  while (!in.empty()) {
    const std::string_view line = fuzz::next_line(in);
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  request.body.assign(in.begin(), in.end());

  fuzz::check(is_utf8(bridge::command_from_uri(request.uri)), "a command name is valid UTF-8");

  auto call = bridge::read_scheme_call(std::move(request));
  if (!call) {
    fuzz::check(!call.error().empty(), "a refusal says why");
    return 0;
  }
  fuzz::check(is_utf8(call->command), "the command of a call is valid UTF-8");
  fuzz::answer_with_arguments(*call);
  return 0;
}
