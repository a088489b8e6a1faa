#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace morva {

// The page scripts name what the host fills in through placeholders, __TEMPLATE_name__, so that
// a name both sides use is written in one place only (names.hpp).
using PlaceholderValues = std::map<std::string, std::string, std::less<>>;

// `script` with each placeholder replaced: by its value in `values`, else by the shared name of
// that placeholder as a JSON string ("bridge_object" → names::kBridgeObject, …). A placeholder
// neither knows stays as it is. One pass: a value put in is never read for placeholders again.
std::string fill_placeholders(std::string_view script, const PlaceholderValues& values = {});

}  // namespace morva
