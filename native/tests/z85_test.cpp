/*
 * Checks the Z85 encoder and decoder against fixed vectors and malformed input, then checks
 * make_invoke_key: it draws 16 bytes from a supplied random source and returns their 20-character
 * Z85 text, or an error string naming the source's failure.
 */
#include "bridge/z85.hpp"

#include <gtest/gtest.h>

#include <set>

#include "bridge/invoke_key.hpp"

namespace morva {
namespace {

struct Vector {
  std::vector<std::uint8_t> bytes;
  std::string text;
};

// The reference vectors published with the encoding.
const Vector kVectors[] = {
    {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
    {{0x8E, 0x0B, 0xDD, 0x69, 0x76, 0x28, 0xB9, 0x1D, 0x8F, 0x24, 0x55,
      0x87, 0xEE, 0x95, 0xC5, 0xB0, 0x4D, 0x48, 0x96, 0x3F, 0x79, 0x25,
      0x98, 0x77, 0xB4, 0x9C, 0xD9, 0x06, 0x3A, 0xEA, 0xD3, 0xB7},
     "JTKVSB%%)wK0E.X)V>+}o?pNmC{O&4W4b!Ni{Lh6"},
    {{0x00, 0x00, 0x00, 0x00}, "00000"},
    {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
    {{}, ""},
};

TEST(Z85, EncodesAndDecodesTheReferenceVectors) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(z85_encode(v.bytes), v.text);
    EXPECT_EQ(z85_decode(v.text), v.bytes) << v.text;
  }
}

TEST(Z85, RefusesMalformedInput) {
  const std::vector<std::uint8_t> three = {1, 2, 3};
  // Three bytes is not a whole four-byte group, so encoding refuses it.
  EXPECT_EQ(z85_encode(three), std::nullopt);
  EXPECT_EQ(z85_decode("Hell"), std::nullopt);        // not a multiple of five
  EXPECT_EQ(z85_decode("Hello Worl"), std::nullopt);  // space is not in the alphabet
  // One above the all-0xFF encoding, so the group overflows 32 bits.
  EXPECT_EQ(z85_decode("%nSc1"), std::nullopt);       // above 2^32 - 1
}

TEST(InvokeKey, IsTwentyCharactersOfFreshRandomness) {
  std::set<std::string> keys;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    auto key = make_invoke_key(system_random);
    EXPECT_TRUE(key.has_value());
    if (!key) continue;
    EXPECT_EQ(key->size(), 20u);
    EXPECT_EQ(z85_decode(*key)->size(), 16u);
    keys.insert(*key);
  }
  // Eight distinct keys out of eight draws shows each call takes fresh bytes.
  EXPECT_EQ(keys.size(), 8u);
}

TEST(InvokeKey, EncodesExactlyTheBytesTheSourceGave) {
  auto key = make_invoke_key([](std::span<std::uint8_t> out) -> std::expected<void, std::string> {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = kVectors[1].bytes[i];
    return {};
  });
  // Every four bytes encode to five characters independently, so the first 16 bytes give the first
  // 20 characters of that vector's text.
  EXPECT_EQ(key, "JTKVSB%%)wK0E.X)V>+}");
}

TEST(InvokeKey, ReportsAFailingRandomSource) {
  auto key = make_invoke_key([](std::span<std::uint8_t>) -> std::expected<void, std::string> {
    return std::unexpected(std::string("entropy pool unavailable"));
  });
  ASSERT_FALSE(key.has_value());
  // The source's message is kept after a fixed prefix.
  EXPECT_EQ(key.error(),
            "failed to draw the invoke key from the random source: entropy pool unavailable");
}

}  // namespace
}  // namespace morva
