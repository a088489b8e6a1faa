#pragma once

#include <functional>
#include <string_view>

namespace morva::log {

enum class Level { kDebug, kError };

// Where diagnostics go. Nothing is attached by default, so they are shown nowhere; tests and a
// debugging developer can attach a sink.
using Sink = std::function<void(Level, std::string_view)>;
void set_sink(Sink sink);

void debug(std::string_view message);
void error(std::string_view message);

}  // namespace morva::log
