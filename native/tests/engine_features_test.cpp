#include "platform/engine_features.hpp"

#include <gtest/gtest.h>

namespace morva::platform {
namespace {

TEST(EngineFeatures, OnlyAConstructorCountsAsPeerConnectionsAndOnlyTheirLackIsSaid) {
  const std::pair<const char*, bool> cases[] = {
      {"function", true},
      {"undefined", false},
      // A value of another kind is not something a page can make a connection with.
      {"object", false},
      {"", false},
  };
  for (const auto& [answer, peer_connections] : cases) {
    SCOPED_TRACE(answer);
    const auto features = read_engine_features(answer);
    EXPECT_EQ(features.peer_connections, peer_connections);
    const auto notice = engine_features_notice(features);
    EXPECT_EQ(notice.has_value(), !peer_connections);
    if (notice) {
      EXPECT_NE(notice->find("WebRTC"), std::string::npos) << *notice;
    }
  }
}

}  // namespace
}  // namespace morva::platform
