#include "platform/gtk/gtk_page.hpp"

#include "platform/gtk/main_loop.hpp"

namespace morva::platform::gtk {
namespace {

constexpr const char* kPageKey = "morva-page";

}  // namespace

void GtkPage::evaluate_script(const std::string& script) {
  if (view_ == nullptr) return;
  const bool opens = !batch_.open();
  if (auto now = batch_.add(script)) run_script(*now);
  if (!opens) return;
  // An idle task at the loop's default priority runs after the page messages the loop is
  // dispatching now, which is when a burst of replies has been held.
  post_to_main([weak = weak_from_this()] {
    if (const auto page = weak.lock()) {
      if (const std::string held = page->batch_.flush(); !held.empty()) page->run_script(held);
    }
  });
}

void GtkPage::run_script(const std::string& script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkPage::reload() {
  if (view_ != nullptr) webkit_web_view_reload(view_);
}

void GtkPage::close_window() {
  if (view_ == nullptr) return;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view_));
  // Destroying skips the window's close-request handler, which asked the core already.
  if (root != nullptr && GTK_IS_WINDOW(root)) gtk_window_destroy(GTK_WINDOW(root));
}

void GtkPage::note_commit(const char* uri) {
  sender_.committed_url = uri != nullptr ? uri : "";
  ++sender_.generation;
  committed_origin_ = "null";
  WebKitSecurityOrigin* security =
      uri != nullptr ? webkit_security_origin_new_for_uri(uri) : nullptr;
  if (security == nullptr) return;
  if (char* text = webkit_security_origin_to_string(security)) {
    committed_origin_ = text;
    g_free(text);
  }
  webkit_security_origin_unref(security);
}

void GtkPage::attach(const std::shared_ptr<GtkPage>& page, WebKitWebView* view) {
  page->view_ = view;
  // The view holds a reference to its page; dropping it detaches the page.
  g_object_set_data_full(
      G_OBJECT(view), kPageKey, new std::shared_ptr<GtkPage>(page), +[](gpointer data) {
        auto* holder = static_cast<std::shared_ptr<GtkPage>*>(data);
        (*holder)->view_ = nullptr;
        delete holder;
      });
}

GtkPage* page_of(WebKitWebView* view) {
  if (view == nullptr) return nullptr;
  auto* holder =
      static_cast<std::shared_ptr<GtkPage>*>(g_object_get_data(G_OBJECT(view), kPageKey));
  return holder != nullptr ? holder->get() : nullptr;
}

}  // namespace morva::platform::gtk
