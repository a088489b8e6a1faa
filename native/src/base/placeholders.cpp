/*
 * Fills __TEMPLATE_name__ placeholders in page scripts in one scan from left to right. Each name
 * is looked up first in the caller's values and then in a fixed table of shared names already
 * quoted as JSON strings, so a caller can override a shared name. Output is copied in slices
 * between placeholders, and the text after the last one is appended at the end.
 */
#include "base/placeholders.hpp"

#include "base/json_text.hpp"
#include "base/names.hpp"

namespace morva {
namespace {

constexpr std::string_view kPlaceholderStart = "__TEMPLATE_";
constexpr std::string_view kPlaceholderEnd = "__";

// The names both sides of the bridge must agree on, as the scripts spell them.
const PlaceholderValues& shared_names() {
  // Built once on first use; json_quote turns each name into a ready JavaScript string literal,
  // quotes included.
  static const PlaceholderValues names = {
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

const std::string* value_of(std::string_view name, const PlaceholderValues& values) {
  if (auto it = values.find(name); it != values.end()) return &it->second;
  if (auto it = shared_names().find(name); it != shared_names().end()) return &it->second;
  return nullptr;
}

}  // namespace

std::string fill_placeholders(std::string_view script, const PlaceholderValues& values) {
  std::string out;
  // The 256 spare bytes cover values longer than their placeholders; anything beyond that only
  // reallocates.
  out.reserve(script.size() + 256);
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = script.find(kPlaceholderStart, at);
    if (start == std::string_view::npos) break;
    const std::size_t name_start = start + kPlaceholderStart.size();
    // The name ends at the first "__" after the prefix, so "__TEMPLATE_a__b__" is read as name "a"
    // followed by the plain text "b__".
    const std::size_t end = script.find(kPlaceholderEnd, name_start);
    // An opening with no closing "__" stops the scan, and the final append copies the rest,
    // opening included, unchanged.
    if (end == std::string_view::npos) break;
    // With values {x: "1"}, "f(__TEMPLATE_x__)" becomes "f(1)".
    const std::string* value = value_of(script.substr(name_start, end - name_start), values);
    out.append(script.substr(at, start - at));
    if (value != nullptr) {
      out.append(*value);
    } else {
      // An unknown placeholder is copied whole, from its start through its closing "__".
      out.append(script.substr(start, end + kPlaceholderEnd.size() - start));
    }
    // Scanning resumes after the closing marker and never inside an inserted value, which keeps
    // the replacement to a single pass.
    at = end + kPlaceholderEnd.size();
  }
  out.append(script.substr(at));
  return out;
}

}  // namespace morva
