#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "manifest/app_manifest.hpp"

namespace morva {

inline constexpr std::size_t kManifestThreadStack = 8 * 1024 * 1024;

enum class ManifestFailure {
  kThreadNotCreated,  // the message says why
  kBuildFailed,       // already reported on standard error by the thread
};

struct ManifestThreadError {
  ManifestFailure kind;
  std::string message;  // the start-up failure text to print
};

// Builds the manifest on its own thread with a large stack and waits for it. A failing build
// reports its own error on standard error from that thread, as a crash there would.
std::expected<AppManifest, ManifestThreadError> build_on_manifest_thread(
    const std::function<std::expected<AppManifest, std::string>()>& build,
    std::size_t stack_size = kManifestThreadStack);

}  // namespace morva
