/*
 * Renders the bridge scripts a page receives at document start by filling placeholders in embedded
 * script texts. Each value put into a script goes through json_quote, so it lands there as a
 * quoted string literal. The transport script is rendered on its own with the invoke key, the seal
 * and the OS name, and is passed back in through PageScriptInputs. scripts_for_page then lays the
 * scripts out in installation order: init, transport, metadata, core, the service page scripts
 * and, when asked, the public API followed by the service API scripts.
 */
#include "bridge/page_scripts.hpp"

#include <embedded_scripts.hpp>

#include "base/json_text.hpp"
#include "base/names.hpp"
#include "base/placeholders.hpp"

namespace morva::bridge {
std::string render_transport_script(std::string_view invoke_key, std::string_view local_seal,
                                    std::string_view os_name) {
  return fill_placeholders(
      scripts::kBridgeTransport,
      {{"invoke_key", json_quote(invoke_key)},
       {"local_seal", json_quote(local_seal)},
       {"os_name", json_quote(os_name)},
       {"fetch_channel_data_command", json_quote(names::kFetchChannelDataCommand)}});
}

std::vector<std::string> scripts_for_page(const PageScriptInputs& inputs) {
  // These three are rendered once per process because they depend on no page; only the metadata
  // script changes per page and is filled on each call.
  static const std::string init = fill_placeholders(scripts::kBridgeInit);
  static const std::string core_frozen =
      fill_placeholders(scripts::kBridgeCore, {{"freeze_prototype", "true"}});
  static const std::string core =
      fill_placeholders(scripts::kBridgeCore, {{"freeze_prototype", "false"}});

  std::vector<std::string> out;
  // The four fixed scripts, the service page scripts, one public API script and the service API
  // scripts; this is an upper bound when the public API is not injected.
  out.reserve(4 + inputs.service_page_scripts.size() + 1 + inputs.service_api_scripts.size());
  out.push_back(init);
  out.emplace_back(inputs.transport_script);
  out.push_back(fill_placeholders(scripts::kBridgeMetadata,
                                  {{"window_label", json_quote(inputs.window_label)},
                                   {"webview_label", json_quote(inputs.webview_label)}}));
  out.push_back(inputs.freeze_object_prototype ? core_frozen : core);
  for (const auto& script : inputs.service_page_scripts) out.push_back(script);
  // Service API scripts are added only together with the public API, and always after it.
  if (inputs.inject_public_api) {
    out.emplace_back(inputs.public_api_script);
    for (const auto& script : inputs.service_api_scripts) out.push_back(script);
  }
  return out;
}

std::string public_api_script() { return fill_placeholders(scripts::kPublicApi); }

}  // namespace morva::bridge
