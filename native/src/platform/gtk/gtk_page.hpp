#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string>

#include "platform/gtk/owned.hpp"
#include "platform/platform.hpp"
#include "platform/script_batch.hpp"

namespace morva::platform::gtk {

// The core's handle on one web view. It outlives the view when the core still holds it; calls
// after the view has gone do nothing.
class GtkPage final : public Page, public std::enable_shared_from_this<GtkPage> {
 public:
  GtkPage(std::string label, PageHooks hooks)
      : label_(std::move(label)), hooks_(std::move(hooks)) {}
  ~GtkPage() override = default;
  GtkPage(const GtkPage&) = delete;
  GtkPage& operator=(const GtkPage&) = delete;

  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  std::string committed_url() const override { return sender_.committed_url; }
  // Scripts given while the main loop is busy go to the page together once it is free.
  void evaluate_script(const std::string& script) override;
  void reload() override;
  void close_window() override;

  const PageHooks& hooks() const { return hooks_; }

  // The origin of the document the main frame shows, taken when a load commits ("null" before
  // the first). The view's address already names the next page while a navigation is on its
  // way, so requests from the page that shows are judged by this instead.
  const std::string& committed_origin() const { return committed_origin_; }
  // The document that committed last, as the core is told of it with each request.
  const Sender& sender() const { return sender_; }
  void note_commit(const char* uri);
  WebKitWebView* view() const { return view_; }

  // Ties the page to `view` for the view's lifetime: page_of(view) finds it until the view is
  // finalised, and the page forgets the view then.
  static void attach(const std::shared_ptr<GtkPage>& page, WebKitWebView* view);
  struct ViewHold;

 private:
  void run_script(const std::string& script);
  // Arranges for the held scripts to go once the loop is free.
  void schedule_flush();

  std::string label_;
  PageHooks hooks_;
  WebKitWebView* view_ = nullptr;
  std::string committed_origin_ = "null";
  Sender sender_;
  ScriptBatch batch_;
  AttachedSource flush_source_;
};

// The page of a web view, or nullptr for a view Morva did not make or one being torn down.
GtkPage* page_of(WebKitWebView* view);

}  // namespace morva::platform::gtk
