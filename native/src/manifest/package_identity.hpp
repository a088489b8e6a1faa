#pragma once

#include <cstddef>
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

// The package-kind marker: 27 bytes in the program's constant data whose last three letters name
// the kind of package the executable was shipped in (DEB, RPM, APP, MSI or NSS). A packaging step
// may patch them in the binary; as built they are UNK. The program only ever reads it.
inline constexpr std::size_t kPackageKindMarkerSize = 27;
std::string_view package_kind_marker();

// The package kind a marker names, as pages learn it: "deb", "rpm", "appimage", "msi", "nsis",
// or "app" for any other marker (the unpackaged build).
std::string_view bundle_type(std::string_view marker);

// 8-bit RGBA, rows top to bottom, alpha not premultiplied; borrowed from constant data.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Whether an icon's sizes agree with its bytes; window creation refuses one that does not.
std::expected<void, std::string> check_icon(const WindowIcon& icon);

}  // namespace morva
