#pragma once

#include "platform/launcher_badge.hpp"

namespace morva::platform::gtk {

// Tells the desktop's launcher what the app's entry shows: the launcher entry protocol's Update
// signal (com.canonical.Unity.LauncherEntry) on the session bus, from the application's object.
// Docks and task bars (GNOME's dock extensions, KDE Plasma, Budgie, Plank, …) listen for it.
// Nothing happens without a session bus.
void show_launcher_badge(const LauncherBadge& badge);

// Sends what has been told and not yet written to the bus, waiting for it: the process ends
// next, and an update still queued (the badge taken off at exit) would be lost.
void finish_launcher_badge();

}  // namespace morva::platform::gtk
