#include "platform/gtk/gtk_page.hpp"

#include "base/guard.hpp"

namespace morva::platform::gtk {
namespace {

constexpr const char* kPageKey = "morva-page";

// Runs its callback once each time it is made ready. One per page, made ready again for every
// batch instead of made afresh: the reply to every lone call opens a batch.
gboolean dispatch_once(GSource* source, GSourceFunc callback, gpointer data) {
  g_source_set_ready_time(source, -1);
  return callback != nullptr ? callback(data) : G_SOURCE_CONTINUE;
}
GSourceFuncs kOnceFuncs = {nullptr, nullptr, dispatch_once, nullptr, nullptr, nullptr};

}  // namespace

void GtkPage::evaluate_script(const std::string& script) {
  if (view_ == nullptr) return;
  const bool opens = !batch_.open();
  if (auto now = batch_.add(script)) run_script(*now);
  if (opens) schedule_flush();
}

void GtkPage::schedule_flush() {
  if (flush_source_ == nullptr) {
    flush_source_.reset(g_source_new(&kOnceFuncs, sizeof(GSource)));
    // The loop's default priority: the flush runs after the page messages the loop is
    // dispatching now, which is when a burst of replies has been held.
    g_source_set_priority(flush_source_.get(), G_PRIORITY_DEFAULT);
    g_source_set_callback(
        flush_source_.get(),
        +[](gpointer data) -> gboolean {
          if (const auto page = static_cast<std::weak_ptr<GtkPage>*>(data)->lock()) {
            guarded("replies to a page", [&] {
              if (const std::string held = page->batch_.flush(); !held.empty()) {
                page->run_script(held);
              }
            });
          }
          return G_SOURCE_CONTINUE;
        },
        std::make_unique<std::weak_ptr<GtkPage>>(weak_from_this()).release(),
        deleter_for<std::weak_ptr<GtkPage>>());
    g_source_attach(flush_source_.get(), g_main_context_default());
  }
  g_source_set_ready_time(flush_source_.get(), 0);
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
  g_autoptr(WebKitSecurityOrigin) security =
      uri != nullptr ? webkit_security_origin_new_for_uri(uri) : nullptr;
  if (security == nullptr) return;
  if (g_autofree char* text = webkit_security_origin_to_string(security)) committed_origin_ = text;
}

// What a view holds of its page: the page lives as long as the view, and hears when it goes.
struct GtkPage::ViewHold {
  explicit ViewHold(std::shared_ptr<GtkPage> held) : page(std::move(held)) {}
  ViewHold(const ViewHold&) = delete;
  ViewHold& operator=(const ViewHold&) = delete;
  ~ViewHold() { page->view_ = nullptr; }

  std::shared_ptr<GtkPage> page;
};

void GtkPage::attach(const std::shared_ptr<GtkPage>& page, WebKitWebView* view) {
  page->view_ = view;
  // The view holds a reference to its page; dropping it detaches the page.
  attach_owned(view, kPageKey, std::make_unique<ViewHold>(page));
}

GtkPage* page_of(WebKitWebView* view) {
  if (view == nullptr) return nullptr;
  auto* hold = static_cast<GtkPage::ViewHold*>(g_object_get_data(G_OBJECT(view), kPageKey));
  return hold != nullptr ? hold->page.get() : nullptr;
}

}  // namespace morva::platform::gtk
