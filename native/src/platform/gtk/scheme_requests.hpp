#pragma once

#include <webkit/webkit.h>

#include "platform/platform.hpp"

namespace morva::platform::gtk {

// Where the scheme handlers send requests whose web view has no page.
struct SchemeRouting {
  EventSink* sink = nullptr;
};

// Registers Morva's two schemes with `context`, as secure and CORS-enabled, so that the
// hosted page can call the bridge too. `routing` must outlive the context.
void register_schemes(WebKitWebContext* context, SchemeRouting* routing);

}  // namespace morva::platform::gtk
