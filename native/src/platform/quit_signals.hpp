#pragma once

#include <csignal>

// The signals that end Morva the way Quit does: a session's logout (SIGTERM, SIGHUP) and Ctrl+C
// in a terminal (SIGINT). The event loop takes them once it runs; before that, from the first
// line of start-up, they are held here, so that one arriving while Morva starts is a Quit too
// instead of ending the process by the signal.
namespace morva::platform {

inline constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Installs the holding handler for each quit signal.
void hold_quit_signals();

// Whether a quit signal arrived while held.
bool quit_signal_held();

}  // namespace morva::platform
