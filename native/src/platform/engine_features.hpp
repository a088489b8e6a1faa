#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the web engine offers that depends on how it was built, not on any setting: Debian's
// WebKitGTK, for one, is built without WebRTC, so pages there have no RTCPeerConnection however
// `enable-webrtc` is set, and cannot place calls. Morva learns it from a page once one has loaded.
namespace morva::platform {

struct EngineFeatures {
  // Pages can make peer connections (RTCPeerConnection), which calls travel over.
  bool peer_connections = false;
};

// The script that asks, run in a script world of its own: a page cannot change what that world's
// globals are, so a page that defines its own RTCPeerConnection does not fool it.
inline constexpr std::string_view kEngineFeaturesProbe = "typeof RTCPeerConnection";

// The features, from what the probe script answered.
EngineFeatures read_engine_features(std::string_view probe_answer);

// What Morva says on standard error once it knows: a line naming what the chat cannot do and
// why, or nothing when the engine has everything the chat needs.
std::optional<std::string> engine_features_notice(const EngineFeatures& features);

}  // namespace morva::platform
