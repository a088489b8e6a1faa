#include "bridge/page_scripts.hpp"

#include <embedded_scripts.hpp>
#include <map>

#include "base/json_text.hpp"
#include "base/names.hpp"

namespace morva::bridge {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

constexpr std::string_view kPlaceholderStart = "__TEMPLATE_";
constexpr std::string_view kPlaceholderEnd = "__";

// The names both sides of the bridge must agree on, as the scripts spell them.
const Values& shared_names() {
  static const Values names = {
      {"bridge_object", json_quote(names::kBridgeObject)},
      {"public_api_object", json_quote(names::kPublicApiObject)},
      {"window_flag", json_quote(names::kWindowFlag)},
      {"shell_word", json_quote(names::kShellWord)},
      {"ipc_scheme", json_quote(names::kIpcScheme)},
      {"invoke_key_field", json_quote(names::kInvokeKeyField)},
      {"to_ipc_key", json_quote(names::kToIpcKey)},
      {"security_mode_member", json_quote(names::kSecurityModeMember)},
      {"event_registry_object", json_quote(names::kEventRegistryObject)},
      {"channel_arg_prefix", json_quote(names::kChannelArgPrefix)},
      {"channel_id_header", json_quote(names::kChannelIdHeader)},
      {"invoke_key_header", json_quote(names::kInvokeKeyHeader)},
      {"callback_header", json_quote(names::kCallbackHeader)},
      {"error_header", json_quote(names::kErrorHeader)},
      {"response_header", json_quote(names::kResponseHeader)},
      {"document_header", json_quote(names::kDocumentHeader)},
      {"document_field", json_quote(names::kDocumentField)},
      {"document_id_member", json_quote(names::kDocumentIdMember)},
      {"local_seal_field", json_quote(names::kLocalSealField)},
      {"private_scheme", json_quote(names::kPrivateScheme)},
      {"private_host", json_quote(names::kPrivateHost)},
  };
  return names;
}

// Replaces each __TEMPLATE_name__ with its value: first from `values`, then from the shared names.
std::string render(std::string_view script, const Values& values = {}) {
  std::string out;
  out.reserve(script.size() + 256);
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = script.find(kPlaceholderStart, at);
    if (start == std::string_view::npos) break;
    const std::size_t name_start = start + kPlaceholderStart.size();
    const std::size_t end = script.find(kPlaceholderEnd, name_start);
    if (end == std::string_view::npos) break;
    const std::string_view name = script.substr(name_start, end - name_start);
    const std::string* value = nullptr;
    if (auto it = values.find(name); it != values.end()) {
      value = &it->second;
    } else if (auto shared = shared_names().find(name); shared != shared_names().end()) {
      value = &shared->second;
    }
    out.append(script.substr(at, start - at));
    if (value != nullptr) {
      out.append(*value);
    } else {
      out.append(script.substr(start, end + kPlaceholderEnd.size() - start));
    }
    at = end + kPlaceholderEnd.size();
  }
  out.append(script.substr(at));
  return out;
}

}  // namespace

std::string render_transport_script(std::string_view invoke_key, std::string_view local_seal,
                                    std::string_view os_name) {
  return render(scripts::kBridgeTransport,
                {{"invoke_key", json_quote(invoke_key)},
                 {"local_seal", json_quote(local_seal)},
                 {"os_name", json_quote(os_name)},
                 {"fetch_channel_data_command", json_quote(names::kFetchChannelDataCommand)}});
}

std::vector<std::string> scripts_for_page(const PageScriptInputs& inputs) {
  static const std::string init = render(scripts::kBridgeInit);
  static const std::string core_frozen =
      render(scripts::kBridgeCore, {{"freeze_prototype", "true"}});
  static const std::string core = render(scripts::kBridgeCore, {{"freeze_prototype", "false"}});

  std::vector<std::string> out;
  out.reserve(4 + inputs.service_page_scripts.size() + 1 + inputs.service_api_scripts.size());
  out.push_back(init);
  out.emplace_back(inputs.transport_script);
  out.push_back(
      render(scripts::kBridgeMetadata, {{"window_label", json_quote(inputs.window_label)},
                                        {"webview_label", json_quote(inputs.webview_label)}}));
  out.push_back(inputs.freeze_object_prototype ? core_frozen : core);
  for (const auto& script : inputs.service_page_scripts) out.push_back(script);
  if (inputs.inject_public_api) {
    out.emplace_back(inputs.public_api_script);
    for (const auto& script : inputs.service_api_scripts) out.push_back(script);
  }
  return out;
}

std::string public_api_script() { return render(scripts::kPublicApi); }

}  // namespace morva::bridge
