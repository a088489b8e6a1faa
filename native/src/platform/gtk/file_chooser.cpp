// File fields: the page asks for files, the hooks say how the open dialog is set up, and the
// files the user picks (or none) go back to the page.

#include "platform/gtk/file_chooser.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "base/guard.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// A dialog on screen and the request it answers; both live until the user answers.
struct OpenDialog {
  Owned<GtkFileChooserNative> dialog;
  Owned<WebKitFileChooserRequest> request;
};

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  const Owned<GListModel> files(gtk_file_chooser_get_files(chooser));
  const guint count = g_list_model_get_n_items(files.get());
  for (guint i = 0; i < count; ++i) {
    const Owned<GFile> file(G_FILE(g_list_model_get_item(files.get(), i)));
    if (g_autofree char* path = g_file_get_path(file.get())) paths.emplace_back(path);
  }
  return paths;
}

void on_response(GtkNativeDialog*, int response, OpenDialog* answered) {
  // The dialog answers once: what it held goes with the answer.
  const std::unique_ptr<OpenDialog> open(answered);
  guarded(
      "a file dialog's answer",
      [&] {
        std::vector<std::string> paths;
        if (response == GTK_RESPONSE_ACCEPT)
          paths = chosen_paths(GTK_FILE_CHOOSER(open->dialog.get()));
        if (paths.empty()) {
          // A request that is never answered leaves the page waiting for good.
          webkit_file_chooser_request_cancel(open->request.get());
          return;
        }
        std::vector<const char*> list;
        for (const auto& path : paths) list.push_back(path.c_str());
        list.push_back(nullptr);
        webkit_file_chooser_request_select_files(open->request.get(), list.data());
      },
      [&] { webkit_file_chooser_request_cancel(open->request.get()); });
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  guarded(
      "a file field",
      [&] {
        GtkPage* page = page_of(view);
        if (page == nullptr) {
          webkit_file_chooser_request_cancel(request);
          return;
        }
        // WebKitGTK does not say whether a field takes folders.
        const FileChooserSpec setup = page->hooks().on_file_request(
            FileRequest{.multiple = webkit_file_chooser_request_get_select_multiple(request) != 0});
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
        GtkWindow* parent = root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
        // GTK has no dialog that picks files and folders at once; a field that takes folders gets
        // folders.
        const GtkFileChooserAction action =
            setup.folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(setup.title.c_str(), parent, action, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), setup.multiple);
        // Held until the dialog answers (on_response).
        auto open = std::make_unique<OpenDialog>(
            OpenDialog{Owned<GtkFileChooserNative>(dialog), take_ref(request)});
        connect<on_response>(GTK_NATIVE_DIALOG(dialog), "response", open.release());
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
      },
      [&] { webkit_file_chooser_request_cancel(request); });
  return TRUE;
}

}  // namespace

void answer_file_requests(WebKitWebView* view) {
  connect<on_run_file_chooser>(view, "run-file-chooser");
}

}  // namespace morva::platform::gtk
