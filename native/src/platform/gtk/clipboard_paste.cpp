// A paste the user makes, with the image the engine leaves out (platform/clipboard.hpp): read the
// clipboard's image, hand it to the document that was pasted into (by the id its clipboard world
// drew, so a page that has moved on takes nothing), have the engine paste again, end.

#include "platform/gtk/clipboard_paste.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/guard.hpp"
#include "platform/clipboard.hpp"
#include "platform/gtk/clipboard_read.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

constexpr const char* kQueueKey = "morva-paste-queue";
// The engine's own translations, so that Morva's Paste reads as the item it replaces.
constexpr const char* kEngineTextDomain = "WebKitGTK-6.0";

const ClipboardScripts* scripts_of(WebKitWebView* view) {
  const GtkPage* page = page_of(view);
  if (page == nullptr || page->hooks().clipboard.world.empty()) return nullptr;
  return &page->hooks().clipboard;
}

PasteQueue& queue_of(WebKitWebView* view) {
  auto* queue = static_cast<PasteQueue*>(g_object_get_data(G_OBJECT(view), kQueueKey));
  if (queue == nullptr) {
    queue = attach_owned(view, kQueueKey, std::make_unique<PasteQueue>());
  }
  return *queue;
}

void start(WebKitWebView* view, std::string document);

// The paste under way in `view` has ended; the next one starts.
void next(WebKitWebView* view) {
  if (auto document = queue_of(view).next()) start(view, std::move(*document));
}

using Then = void (*)(WebKitWebView* view, std::string document, JSCValue* answer);

struct Evaluation {
  std::string document;
  Then then;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
  auto* view = WEBKIT_WEB_VIEW(source);
  guarded("a paste", [&] {
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) answer = webkit_web_view_evaluate_javascript_finish(view, result, &error);
    evaluation->then(view, std::move(evaluation->document), answer);
  });
}

// Runs `script` in the view's clipboard world; `then` gets what it answered (nullptr: it threw,
// or the page went while it ran). The view is kept until then.
void run(WebKitWebView* view, const std::string& script, std::string document, Then then) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      std::string(kClipboardWorld).c_str(), nullptr, nullptr,
                                      on_evaluated, new Evaluation{std::move(document), then});
}

bool answered_true(JSCValue* answer) {
  return answer != nullptr && jsc_value_is_boolean(answer) && jsc_value_to_boolean(answer);
}

void on_finished(WebKitWebView* view, std::string, JSCValue*) { next(view); }

// The document has the image: the engine pastes, which gives the page its paste event (now with
// the image) and, unless the page prevents it, inserts what it inserts. The finish goes to the
// page after the paste command, so it cannot end the paste before the paste has happened.
void on_armed(WebKitWebView* view, std::string document, JSCValue* answer) {
  const ClipboardScripts* scripts = scripts_of(view);
  if (!answered_true(answer) || scripts == nullptr) return next(view);
  webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
  run(view, scripts->finish(document), std::move(document), on_finished);
}

void arm(WebKitWebView* view, std::string document, const PastedImage* image) {
  const ClipboardScripts* scripts = scripts_of(view);
  // Empty: not a document id, so no document can be meant.
  const std::string script = scripts != nullptr ? scripts->arm(document, image) : std::string();
  if (script.empty()) return next(view);
  run(view, script, std::move(document), on_armed);
}

void start(WebKitWebView* view, std::string document) {
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view));
  gsize count = 0;
  const char* const* offered =
      gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &count);
  const auto type = choose_pasted_image_type(std::vector<std::string>(offered, offered + count));
  if (!type) return arm(view, std::move(document), nullptr);
  auto weak = std::make_shared<WeakRef<WebKitWebView>>(view);
  read_clipboard(clipboard, *type, kMaxPastedImageBytes, kClipboardReadTimeout,
                 [weak, document = std::move(document), type = *type](std::optional<Bytes> bytes) {
                   // The view has gone, and its pastes with it.
                   const Owned<WebKitWebView> alive = weak->get();
                   if (!alive) return;
                   if (!bytes) return arm(alive.get(), document, nullptr);
                   const PastedImage image{type, pasted_image_name(type), std::move(*bytes)};
                   arm(alive.get(), document, &image);
                 });
}

void on_document(WebKitWebView* view, std::string, JSCValue* answer) {
  if (answer == nullptr || !jsc_value_is_string(answer)) {
    webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
    return;
  }
  g_autofree char* document = jsc_value_to_string(answer);
  paste_for_document(view, document);
}

void on_paste_item(GSimpleAction*, GVariant*, WeakRef<WebKitWebView>* view) {
  guarded("the context menu's Paste", [&] {
    if (const Owned<WebKitWebView> alive = view->get()) paste_into(alive.get());
  });
}

}  // namespace

void paste_for_document(WebKitWebView* view, std::string document) {
  if (queue_of(view).add(document)) start(view, std::move(document));
}

void paste_into(WebKitWebView* view) {
  const ClipboardScripts* scripts = scripts_of(view);
  if (scripts == nullptr) {
    webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
    return;
  }
  // The id of the document that shows now, from the world only Morva reaches.
  run(view, scripts->document_query, {}, on_document);
}

void take_paste_item(WebKitWebView* view, WebKitContextMenu* menu) {
  if (scripts_of(view) == nullptr) return;
  guint position = 0;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next, ++position) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_get_stock_action(item) != WEBKIT_CONTEXT_MENU_ACTION_PASTE)
      continue;
    // Offered when the engine offers its own: it knows whether the field takes a paste.
    GAction* engines = webkit_context_menu_item_get_gaction(item);
    const Owned<GSimpleAction> action(g_simple_action_new("morva-paste", nullptr));
    g_simple_action_set_enabled(action.get(), engines == nullptr || g_action_get_enabled(engines));
    connect_owned<on_paste_item>(action.get(), "activate",
                                 std::make_unique<WeakRef<WebKitWebView>>(view));
    webkit_context_menu_remove(menu, item);
    webkit_context_menu_insert(
        menu,
        webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()),
                                                  g_dgettext(kEngineTextDomain, "_Paste"), nullptr),
        static_cast<gint>(position));
    return;
  }
}

}  // namespace morva::platform::gtk
