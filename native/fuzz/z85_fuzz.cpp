// Z85 both ways: whatever decodes encodes back to the same text, and any whole number of 4-byte
// groups survives an encode and decode.

#include <algorithm>

#include "bridge/z85.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morva;
  const std::string_view text = fuzz::as_text(data, size);
  if (const auto decoded = z85_decode(text)) {
    fuzz::check(decoded->size() == text.size() / 5 * 4, "decoded length");
    const auto again = z85_encode(*decoded);
    fuzz::check(again && *again == text, "decode then encode gives the text back");
  }

  const std::span<const std::uint8_t> bytes(data, size);
  const auto encoded = z85_encode(bytes);
  fuzz::check(encoded.has_value() == (size % 4 == 0), "encode refuses only partial groups");
  if (encoded) {
    fuzz::check(encoded->size() == size / 4 * 5, "encoded length");
    const auto back = z85_decode(*encoded);
    fuzz::check(back && std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()),
                "encode then decode gives the bytes back");
  }
  return 0;
}
