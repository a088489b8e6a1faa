#include "manifest/asset_bundle.hpp"

namespace morva {

std::optional<std::vector<std::uint8_t>> AssetBundle::get(std::string_view key) const {
  for (const auto& e : entries_) {
    if (e.key == key) return std::vector<std::uint8_t>(e.stream.begin(), e.stream.end());
  }
  return std::nullopt;
}

}  // namespace morva
