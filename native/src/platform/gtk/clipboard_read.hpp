#pragma once

#include <gdk/gdk.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "base/bytes.hpp"

namespace morva::platform::gtk {

// Reads what `clipboard` holds as `type`, without blocking the main loop. `done` runs once, on
// the main thread: with the bytes, or with nothing when they cannot be had, would be more than
// `cap`, or have not all come within `timeout` (the program that owns the clipboard may never
// answer). Reading stops as soon as the bytes pass `cap`.
void read_clipboard(GdkClipboard* clipboard, const std::string& type, std::size_t cap,
                    std::chrono::milliseconds timeout,
                    std::function<void(std::optional<Bytes>)> done);

}  // namespace morva::platform::gtk
