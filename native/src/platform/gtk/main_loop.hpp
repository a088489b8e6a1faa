#pragma once

#include <functional>

namespace morva::platform::gtk {

// Queues `work` on the default main context and wakes the loop. Callable from any thread; the
// work always runs on the main thread, in a later turn of the loop. Work posted after the loop
// has ended never runs.
void post_to_main(std::function<void()> work);

// The same, once `delay_ms` milliseconds have passed.
void post_to_main_after(unsigned delay_ms, std::function<void()> work);

// Whether the caller runs on the main loop's thread (it owns the default main context).
bool on_main_thread();

}  // namespace morva::platform::gtk
