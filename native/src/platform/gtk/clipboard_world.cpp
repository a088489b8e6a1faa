// Morva's clipboard world in each page (platform/clipboard.hpp): its script, and its messages.

#include "platform/gtk/clipboard_world.hpp"

#include <string>

#include "base/guard.hpp"
#include "platform/clipboard.hpp"
#include "platform/gtk/clipboard_copy.hpp"
#include "platform/gtk/clipboard_paste.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// Handles each message the clipboard world posts: a paste request goes to the view's ordered paste
// queue, and copied markup replaces the engine's markup on the clipboard; anything unreadable is
// dropped.
void on_message(WebKitUserContentManager*, JSCValue* value, GtkPage* page) {
  guarded("a clipboard message", [&] {
    WebKitWebView* view = page->view();
    // Only the world posts here, and it keeps its messages under kMaxClipboardMessageLength.
    if (view == nullptr || !jsc_value_is_string(value)) return;
    g_autofree char* text = jsc_value_to_string(value);
    const auto message = read_clipboard_message(text != nullptr ? text : "");
    if (!message) return;
    if (const auto* paste = std::get_if<PasteRequest>(&*message)) {
      paste_for_document(view, paste->document);
    } else if (const auto* copied = std::get_if<CopiedMarkup>(&*message)) {
      put_copied_markup(view, copied->html);
    }
  });
}

}  // namespace

void add_clipboard_world(WebKitUserContentManager* content, GtkPage* page) {
  // A page whose hooks carry no world script gets no world and no handler, so its pastes go
  // through the engine alone.
  const ClipboardScripts& scripts = page->hooks().clipboard;
  if (scripts.world.empty()) return;
  const std::string world(kClipboardWorld);
  const std::string handler(kClipboardMessageHandler);
  // Injected at document start in the top frame only, so each new document has the world before
  // its own scripts run.
  g_autoptr(WebKitUserScript) script = webkit_user_script_new_for_world(
      scripts.world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // Registered in that same world, so only scripts there can post to this handler.
  webkit_user_content_manager_register_script_message_handler(content, handler.c_str(),
                                                              world.c_str());
  // The detailed signal name picks out this handler's messages from any other handler on the same
  // content manager.
  const std::string signal = "script-message-received::" + handler;
  connect<on_message>(content, signal.c_str(), page);
}

}  // namespace morva::platform::gtk
