#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "calls/service.hpp"
#include "services/shell.hpp"

namespace morva::services {

// The names and order of the shell's own services.
inline constexpr std::string_view kBuiltinServices[] = {"path", "event",     "window", "webview",
                                                        "app",  "resources", "image",  "menu"};

// One service of each name of kBuiltinServices, in that order, not yet initialised.
std::vector<std::unique_ptr<Service>> make_builtin_services(Shell& shell);

}  // namespace morva::services
