#include "platform/quit_signals.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace morva::platform {
namespace {

// Each quit signal, once held, is kept rather than ending the process; others are left alone.
TEST(QuitSignals, ASignalThatArrivesWhileHeldIsKeptAndTheProcessGoesOn) {
  ASSERT_FALSE(quit_signal_held());
  hold_quit_signals();
  for (const int signal : kQuitSignals) {
    SCOPED_TRACE(signal);
    struct sigaction now {};
    EXPECT_EQ(sigaction(signal, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_DFL) << signal;
  }
  struct sigaction usr {};
  ASSERT_EQ(sigaction(SIGUSR1, nullptr, &usr), 0);
  EXPECT_EQ(usr.sa_handler, SIG_DFL);

  ASSERT_EQ(std::raise(SIGTERM), 0);
  EXPECT_TRUE(quit_signal_held());

  // The test runner must not keep the handler for its later tests.
  for (const int signal : kQuitSignals) std::signal(signal, SIG_DFL);
}

}  // namespace
}  // namespace morva::platform
