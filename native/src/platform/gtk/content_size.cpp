#include "platform/gtk/content_size.hpp"

namespace morva::platform::gtk {

// The window's minimum size with the content asked to be exactly the wanted size is the window
// size that gives the content that size: the title bar, a menu bar and the window's own padding
// are all counted by the window's layout, however GTK or the theme arranges them. The content's
// own size request (its minimum size) is put back afterwards.
void fit_default_size_to_content(GtkWindow* window, GtkWidget* content, int width, int height) {
  int request_width = -1;
  int request_height = -1;
  gtk_widget_get_size_request(content, &request_width, &request_height);
  gtk_widget_set_size_request(content, width, height);
  int window_width = 0;
  int window_height = 0;
  gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_HORIZONTAL, -1, &window_width, nullptr,
                     nullptr, nullptr);
  gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_VERTICAL, window_width, &window_height,
                     nullptr, nullptr, nullptr);
  gtk_widget_set_size_request(content, request_width, request_height);
  gtk_window_set_default_size(window, window_width, window_height);
}

}  // namespace morva::platform::gtk
