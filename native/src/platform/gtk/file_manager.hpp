#pragma once

#include <expected>
#include <string>
#include <vector>

namespace morva::platform::gtk {

// Asks the session's file manager to show the items (file URIs) selected
// (org.freedesktop.FileManager1.ShowItems). Blocks the calling thread until it answers; fails
// when no file manager is on the bus or it refuses.
std::expected<void, std::string> show_items(const std::vector<std::string>& file_uris);

}  // namespace morva::platform::gtk
