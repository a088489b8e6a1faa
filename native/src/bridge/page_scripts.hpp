#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morva::bridge {

// The transport script, rendered once per run with the invoke key and the seal of the private
// origin's pages.
std::string render_transport_script(std::string_view invoke_key, std::string_view local_seal,
                                    std::string_view os_name);

struct PageScriptInputs {
  std::string_view transport_script;
  std::string_view window_label;
  std::string_view webview_label;
  bool freeze_object_prototype = false;
  std::vector<std::string> service_page_scripts;  // registry order
  bool inject_public_api = false;
  std::string_view public_api_script;
  std::vector<std::string> service_api_scripts;  // registry order
};

// Every script a page gets at document start, in installation order.
std::vector<std::string> scripts_for_page(const PageScriptInputs& inputs);

// The shell's public API script (the `core` namespace and the rest).
std::string public_api_script();

}  // namespace morva::bridge
