#include "platform/gtk/first_frame.hpp"

#include <memory>
#include <utility>

#include "platform/gtk/main_loop.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

// Long enough for any first frame on a loaded machine; only a window that never draws waits it.
constexpr unsigned kLongestWaitMs = 1000;

struct Waiter {
  explicit Waiter(GtkWindow* w, std::function<void()> f) : window(w), work(std::move(f)) {}
  WeakRef<GtkWindow> window;
  std::function<void()> work;
  bool ran = false;

  void run() {
    if (ran) return;
    ran = true;
    if (window.get()) work();
  }
};

void on_after_paint(GdkFrameClock* clock, std::shared_ptr<Waiter>* data) {
  const auto waiter = *data;
  if (const auto window = waiter->window.get()) {
    // The frame is drawn; it reaches the screen once the display's queue is sent, which would
    // otherwise wait for the loop's next poll, after the work.
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window.get())));
  }
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint), data);
  // In a later turn, so that the frame clock finishes its frame first.
  post_to_main([waiter] { waiter->run(); });
}

}  // namespace

void after_first_frame(GtkWindow* window, std::function<void()> work) {
  auto waiter = std::make_shared<Waiter>(window, std::move(work));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  if (!gtk_widget_get_mapped(GTK_WIDGET(window)) || clock == nullptr) {
    waiter->run();
    return;
  }
  connect_owned<on_after_paint>(clock, "after-paint",
                                std::make_unique<std::shared_ptr<Waiter>>(waiter));
  post_to_main_after(kLongestWaitMs, [waiter] { waiter->run(); });
}

}  // namespace morva::platform::gtk
