#pragma once

#include <webkit/webkit.h>

#include <optional>

#include "platform/engine_features.hpp"

namespace morva::platform::gtk {

// Learns what the engine offers from the first page the view finishes loading (after the load,
// so that start-up never waits for it) and says on standard error what the chat cannot do. Once
// per run, whichever view answers first.
void probe_engine_features(WebKitWebView* view);

// What the probe learnt; none until a page has answered.
std::optional<EngineFeatures> engine_features();

}  // namespace morva::platform::gtk
