/*
 * Connects a view's web-process-terminated signal to a handler that, inside a guard, tells the
 * view's page's hooks of every end not requested through the API.
 */
#include "platform/gtk/process_end.hpp"

#include "base/guard.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  guarded("a web process's end", [&] {
    // A view with no page has no hooks to tell, so it is skipped.
    if (GtkPage* page = page_of(view)) page->hooks().on_process_ended();
  });
}

}  // namespace

void watch_process_end(WebKitWebView* view) {
  connect<on_web_process_terminated>(view, "web-process-terminated");
}

}  // namespace morva::platform::gtk
