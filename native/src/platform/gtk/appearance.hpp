#pragma once

#include <optional>

#include "manifest/settings.hpp"

namespace morva::platform::gtk {

// Light or dark for every window: the window's own theme when it names one, else the desktop's
// preference, followed as it changes.
void apply_theme(const std::optional<Theme>& theme);

}  // namespace morva::platform::gtk
