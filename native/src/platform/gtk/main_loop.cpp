#include "platform/gtk/main_loop.hpp"

#include <glib.h>

#include <memory>

#include "base/guard.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

struct Work {
  std::function<void()> run;
};

void attach(GSource* source, std::function<void()> work) {
  g_source_set_callback(
      source,
      +[](gpointer data) -> gboolean {
        guarded("posted work", [&] { static_cast<Work*>(data)->run(); });
        return G_SOURCE_REMOVE;
      },
      std::make_unique<Work>(Work{std::move(work)}).release(), deleter_for<Work>());
  // The loop keeps the source from here on.
  g_source_attach(source, g_main_context_default());
  const OwnedSource ours(source);
}

}  // namespace

void post_to_main(std::function<void()> work) {
  // An idle source on the default context, not g_main_context_invoke_full: that one runs the
  // work on the calling thread whenever the caller can take the context, which a worker can once
  // the loop has stopped.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  attach(source, std::move(work));
}

void post_to_main_after(unsigned delay_ms, std::function<void()> work) {
  attach(g_timeout_source_new(delay_ms), std::move(work));
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

}  // namespace morva::platform::gtk
