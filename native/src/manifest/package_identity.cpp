/*
 * Reads the patchable package-kind marker and maps it to a bundle name, parses and prints semantic
 * versions, and checks a window icon's sizes against its bytes. parse_semver cuts off build
 * metadata at the first '+', then the pre-release at the first '-', and reads three dot-separated
 * numbers with parse_number. It splits each identifier list with parse_identifiers, and to_string
 * writes the same layout back.
 */
#include "manifest/package_identity.hpp"

#include <charconv>
#include <string>

#include "base/try.hpp"

namespace morva {

namespace {

// Volatile, so the compiler keeps the bytes where a packaging step can find and patch them
// instead of folding the as-built value into the code that reads it.
volatile const char kPackageKindMarker[kPackageKindMarkerSize + 1] = "__morva_package_kind_is_UNK";

}  // namespace

std::string_view package_kind_marker() {
  // Built once, on the first call; the returned view points into this static string and stays
  // valid for the program's life.
  static const std::string marker = [] {
    std::string out(kPackageKindMarkerSize, '\0');
    // Read byte by byte through the volatile array, since no string constructor takes a volatile
    // pointer; each read fetches the bytes as they sit in the binary.
    for (std::size_t i = 0; i < kPackageKindMarkerSize; ++i) out[i] = kPackageKindMarker[i];
    return out;
  }();
  return marker;
}

std::string_view bundle_type(std::string_view marker) {
  // Example: a 27-byte marker ending in "RPM" gives "rpm". The as-built "UNK" ending, or a marker
  // of any other length, gives "app".
  if (marker.size() != kPackageKindMarkerSize) return "app";
  const std::string_view kind = marker.substr(kPackageKindMarkerSize - 3);
  if (kind == "DEB") return "deb";
  if (kind == "RPM") return "rpm";
  if (kind == "APP") return "appimage";
  if (kind == "MSI") return "msi";
  if (kind == "NSS") return "nsis";
  return "app";
}
namespace {

bool is_alnum_or_hyphen(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view part,
                                                       std::string_view what) {
  if (part.empty()) return std::unexpected("empty " + std::string(what) + " version number");
  // A lone "0" passes and "01" fails; from_chars then refuses signs, other characters and values
  // beyond 64 bits.
  if (part.size() > 1 && part[0] == '0') {
    return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) {
    return std::unexpected("invalid " + std::string(what) + " version number");
  }
  return value;
}

std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view text,
                                                                       bool numeric_rules) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (id.empty()) return std::unexpected(std::string("empty identifier segment"));
    for (char c : id) {
      if (!is_alnum_or_hyphen(c)) return std::unexpected("unexpected character in identifier");
    }
    const bool numeric = id.find_first_not_of("0123456789") == std::string_view::npos;
    // Only the pre-release rules forbid leading zeros, and only on all-digit identifiers: "rc.01"
    // fails, while "0a" and build "001" pass.
    if (numeric_rules && numeric && id.size() > 1 && id[0] == '0') {
      return std::unexpected(std::string("invalid leading zero in pre-release identifier"));
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  std::string_view build;
  std::string_view pre;
  // Build metadata is split off first, so "1.0.0+b-1" has no pre-release. The pre-release starts
  // at the first '-', so "1.0.0-a-b" gives the single identifier "a-b".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    if (build.empty()) return std::unexpected(std::string("empty build metadata"));
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    if (pre.empty()) return std::unexpected(std::string("empty pre-release identifier"));
  }
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  const char* names[] = {"major", "minor", "patch"};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.', start);
    if ((i < 2) != (dot != std::string_view::npos)) {
      return std::unexpected(std::string("expected major.minor.patch, found \"") +
                             std::string(text) + "\"");
    }
    *fields[i] =
        MORVA_TRY(parse_number(core.substr(start, i < 2 ? dot - start : core.npos), names[i]));
    start = dot + 1;
  }
  if (!pre.empty()) v.pre_release = MORVA_TRY(parse_identifiers(pre, true));
  if (!build.empty()) v.build = MORVA_TRY(parse_identifiers(build, false));
  return v;
}

std::string to_string(const SemVer& version) {
  std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                    std::to_string(version.patch);
  auto join = [&](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // Example: {1,2,3,["rc","1"],["b5"]} prints "1.2.3-rc.1+b5"; an empty list adds nothing.
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
  };
  join('-', version.pre_release);
  join('+', version.build);
  return out;
}

std::expected<void, std::string> check_icon(const WindowIcon& icon) {
  if (icon.rgba.size() % 4 != 0) {
    return std::unexpected(std::string("the icon's byte length is not a multiple of 4"));
  }
  if (icon.width == 0 || icon.height == 0) {
    return std::unexpected(std::string("the icon has a zero width or height"));
  }
  // A 32 by 32 icon needs exactly 4096 bytes.
  if (std::uint64_t{icon.width} * icon.height * 4 != icon.rgba.size()) {
    return std::unexpected(std::string("the icon's width and height do not match its bytes"));
  }
  return {};
}

}  // namespace morva
