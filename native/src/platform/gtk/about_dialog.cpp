#include "platform/gtk/about_dialog.hpp"

#include <vector>

namespace morva::platform::gtk {

void show_about_dialog(GtkWindow* parent, const AboutSpec& about) {
  static GtkWidget* dialog = nullptr;
  if (dialog == nullptr) {
    dialog = gtk_about_dialog_new();
    auto* box = GTK_ABOUT_DIALOG(dialog);
    if (about.name) gtk_about_dialog_set_program_name(box, about.name->c_str());
    if (about.version) gtk_about_dialog_set_version(box, about.version->c_str());
    if (about.copyright) gtk_about_dialog_set_copyright(box, about.copyright->c_str());
    if (!about.authors.empty()) {
      std::vector<const char*> authors;
      for (const auto& author : about.authors) authors.push_back(author.c_str());
      authors.push_back(nullptr);
      gtk_about_dialog_set_authors(box, authors.data());
    }
    // The application's icon from the icon theme, where the package installed it; a run from
    // the build tree has none, and GTK's "missing image" picture would be worse than no logo.
    const char* id = g_application_get_application_id(g_application_get_default());
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(dialog));
    if (id != nullptr && gtk_icon_theme_has_icon(theme, id)) {
      gtk_about_dialog_set_logo_icon_name(box, id);
    } else {
      gtk_about_dialog_set_logo(box, nullptr);
    }
    gtk_window_set_hide_on_close(GTK_WINDOW(dialog), TRUE);
  }
  if (parent != nullptr && GTK_WIDGET(parent) != dialog) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  }
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace morva::platform::gtk
