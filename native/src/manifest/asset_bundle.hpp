#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace morva {

// The web files compiled into the program. The table itself is generated at build time from the
// web root; see native/tools/bundle_gen.cpp.
class AssetBundle {
 public:
  struct Entry {
    std::string_view key;                  // "/index.html"
    std::span<const std::uint8_t> stream;  // one complete Brotli stream
  };

  AssetBundle() = default;
  explicit AssetBundle(std::span<const Entry> entries) : entries_(entries) {}

  // The decompressed bytes of `key`, or nullopt when it is absent or does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  std::span<const Entry> entries() const { return entries_; }

 private:
  std::span<const Entry> entries_;
};

// The bundle linked into this executable (defined by the generated bundle object).
const AssetBundle& embedded_bundle();

}  // namespace morva
