#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morva {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;
  bool operator==(const SemVer&) const = default;
};

// major.minor.patch with optional "-" pre-release and "+" build identifiers.
std::expected<SemVer, std::string> parse_semver(std::string_view text);
std::string to_string(const SemVer& version);

struct PackageIdentity {
  std::string display_name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// 8-bit RGBA, rows top to bottom, alpha not premultiplied; borrowed from constant data.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Whether an icon's sizes agree with its bytes; window creation refuses one that does not.
std::expected<void, std::string> check_icon(const WindowIcon& icon);

}  // namespace morva
