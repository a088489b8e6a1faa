#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace morva::platform::gtk {

// Runs `work` once `window` has put its first frame on the screen, so that what the window shows
// first waits for nothing `work` does; at once when the window is not shown. Should the frame not
// come (a window the desktop keeps from drawing), the work runs after a second all the same.
// Nothing runs once the window has been destroyed.
void after_first_frame(GtkWindow* window, std::function<void()> work);

}  // namespace morva::platform::gtk
