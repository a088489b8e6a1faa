// The version parser: no input breaks it, and what it accepts is already in the one form
// to_string writes, so text and value go back and forth unchanged.

#include "fuzz_input.hpp"
#include "manifest/package_identity.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morva;
  const std::string_view text = fuzz::as_text(data, size);
  const auto version = parse_semver(text);
  if (!version) {
    fuzz::check(!version.error().empty(), "a refusal says why");
    return 0;
  }
  const std::string written = to_string(*version);
  fuzz::check(written == text, "an accepted version is written back as it was read");
  const auto again = parse_semver(written);
  fuzz::check(again && *again == *version, "a written version reads back to the same value");
  return 0;
}
