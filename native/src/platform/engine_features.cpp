/*
 * Reads the probe's answer into engine features, and words the notice printed when pages have no
 * peer connections.
 */
#include "platform/engine_features.hpp"

namespace morva::platform {

EngineFeatures read_engine_features(std::string_view probe_answer) {
  // Only the exact answer "function" counts; any other text leaves calls off.
  return {.peer_connections = probe_answer == "function"};
}

std::optional<std::string> engine_features_notice(const EngineFeatures& features) {
  if (features.peer_connections) return std::nullopt;
  return "calls cannot be placed: this WebKitGTK offers pages no peer connections (it was built "
         "without WebRTC); the camera and microphone still work";
}

}  // namespace morva::platform
