#pragma once

// Compresses test files the way the bundle generator does, so tests can build small bundles.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace morva::testing {

inline std::vector<std::uint8_t> brotli(std::string_view data) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

}  // namespace morva::testing
