// Script dialogs: alert, confirm, prompt and the leave-page question. The hooks give the answer
// and say whether anything is shown at all.

#include "platform/gtk/script_dialogs.hpp"

#include "base/guard.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

ScriptDialogKind kind_of(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return ScriptDialogKind::kAlert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return ScriptDialogKind::kConfirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return ScriptDialogKind::kPrompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return ScriptDialogKind::kBeforeUnload;
  }
  return ScriptDialogKind::kAlert;
}

// Returns true when the dialog is answered here; false leaves it to WebKit's own dialog.
bool answer(const PageHooks& hooks, WebKitScriptDialog* dialog) {
  const ScriptDialogKind kind = kind_of(dialog);
  const ScriptDialogAnswer answer = hooks.on_script_dialog(kind);
  if (answer.show) return false;
  switch (kind) {
    case ScriptDialogKind::kAlert:
      break;
    case ScriptDialogKind::kConfirm:
    case ScriptDialogKind::kBeforeUnload:
      // For the leave-page question, "confirmed" lets the page go.
      webkit_script_dialog_confirm_set_confirmed(dialog, answer.confirmed);
      break;
    case ScriptDialogKind::kPrompt:
      // A prompt whose text is never set answers null.
      if (answer.text) webkit_script_dialog_prompt_set_text(dialog, answer.text->c_str());
      break;
  }
  return true;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  bool handled = true;
  guarded("a script dialog", [&] {
    GtkPage* page = page_of(view);
    // A view being torn down shows nothing; the dialog's defaults (false, null) answer it.
    if (page != nullptr) handled = answer(page->hooks(), dialog);
  });
  return handled ? TRUE : FALSE;
}

}  // namespace

void answer_script_dialogs(WebKitWebView* view) {
  connect<on_script_dialog>(view, "script-dialog");
}

}  // namespace morva::platform::gtk
