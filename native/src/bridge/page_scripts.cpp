#include "bridge/page_scripts.hpp"

namespace morva::bridge {

std::string render_transport_script(std::string_view, std::string_view) { return {}; }

std::vector<std::string> scripts_for_page(const PageScriptInputs&) { return {}; }

std::string public_api_script() { return {}; }

}  // namespace morva::bridge
