#include "webview/clipboard.hpp"

#include <embedded_scripts.hpp>
#include <utility>

#include "base/base64.hpp"
#include "base/json_text.hpp"
#include "base/names.hpp"
#include "base/placeholders.hpp"
#include "bridge/reply_encoding.hpp"

namespace morva::webview {
namespace {

// The events by which Morva's clipboard world and the page's world hand things over. Page code
// may dispatch them too, but only ever to fool itself: what it hands over it could have set on
// the event itself.
constexpr std::string_view kFilesEvent = "morva-paste-files";
constexpr std::string_view kCopyEvent = "morva-copy-data";
// The clipboard world's object the backend's scripts call.
constexpr std::string_view kPasteObject = "__MORVA_PASTE__";

std::string render(std::string_view source) {
  return fill_placeholders(
      source, {{"message_handler", json_quote(platform::kClipboardMessageHandler)},
               {"files_event", json_quote(kFilesEvent)},
               {"copy_event", json_quote(kCopyEvent)},
               {"paste_object", json_quote(kPasteObject)},
               {"max_message", std::to_string(platform::kMaxClipboardMessageLength)}});
}

std::string call(std::string_view member, std::string_view arguments) {
  std::string out = "window.";
  out += kPasteObject;
  out += '.';
  out += member;
  out += '(';
  out += arguments;
  out += ')';
  return out;
}

}  // namespace

std::string clipboard_page_script() {
  static const std::string script = render(scripts::kClipboardPage);
  return script;
}

platform::ClipboardScripts clipboard_scripts() {
  static const std::string world = render(scripts::kClipboardWorld);
  return {
      .world = world,
      .document_query = "window." + std::string(names::kBridgeObject) + "." +
                        std::string(names::kDocumentIdMember),
      .arm = clipboard_arm_script,
      .finish = clipboard_finish_script,
  };
}

std::string clipboard_arm_script(std::string_view document, const platform::PastedImage* image) {
  std::string arguments = "null,\"\",\"\"";
  if (image != nullptr) {
    arguments = '"' + base64_encode(image->bytes) + "\"," + json_quote(image->type) + ',' +
                json_quote(image->name);
  }
  return bridge::for_document(document, call("arm", arguments));
}

std::string clipboard_finish_script(std::string_view document) {
  return bridge::for_document(document, call("finish", ""));
}

}  // namespace morva::webview
