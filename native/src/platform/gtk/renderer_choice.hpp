#pragma once

namespace morva::platform::gtk {

// Chooses how windows and pages draw on this machine (a GPU or not, NVIDIA's driver, what the
// user chose already) and sets the environment that says so. Runs before GTK starts: it reads
// its renderer when the first window is realised, and every window and menu after it reads the
// same; the page processes read theirs at launch.
void draw_for_this_machine();

}  // namespace morva::platform::gtk
