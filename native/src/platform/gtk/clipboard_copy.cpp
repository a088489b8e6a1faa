// A copy handler's markup, as the page wrote it, on the desktop's clipboard
// (platform/clipboard.hpp).

#include "platform/gtk/clipboard_copy.hpp"

#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {

void put_copied_markup(WebKitWebView* view, const std::string& html) {
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view));
  // What the engine put there for the copy; none when another program has taken the clipboard
  // since, and then the copy is no longer there to mend.
  GdkContentProvider* engines = gdk_clipboard_get_content(clipboard);
  if (engines == nullptr) return;
  g_autoptr(GBytes) markup = g_bytes_new(html.data(), html.size());
  // The first provider that offers a type gives it: the markup, then the rest of the engine's.
  GdkContentProvider* providers[] = {
      gdk_content_provider_new_for_bytes("text/html", markup),
      take_ref(engines).release(),
  };
  const Owned<GdkContentProvider> both(gdk_content_provider_new_union(providers, 2));
  gdk_clipboard_set_content(clipboard, both.get());
}

}  // namespace morva::platform::gtk
