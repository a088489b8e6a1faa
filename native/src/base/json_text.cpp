/*
 * Serialises JSON compactly (indent -1) and replaces bad UTF-8 instead of throwing on it.
 */
#include "base/json_text.hpp"

namespace morva {

std::string dump_lossy(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_quote(std::string_view text) {
  return dump_lossy(nlohmann::json(std::string(text)));
}

}  // namespace morva
