/*
 * Installs a handler for each quit signal that only sets a flag, which quit_signal_held reads
 * later.
 */
#include "platform/quit_signals.hpp"

namespace morva::platform {
namespace {

volatile std::sig_atomic_t held = 0;

extern "C" void hold(int) { held = 1; }

}  // namespace

void hold_quit_signals() {
  struct sigaction action {};
  action.sa_handler = hold;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls the signal interrupts, so start-up code does not see them
  // fail.
  action.sa_flags = SA_RESTART;
  for (const int signal : kQuitSignals) sigaction(signal, &action, nullptr);
}

bool quit_signal_held() { return held != 0; }

}  // namespace morva::platform
