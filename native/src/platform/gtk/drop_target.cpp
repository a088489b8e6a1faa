// Drags over a web view. The shell's drop target takes the place of WebKit's own and keeps
// every drag, so the page never learns of one; the hooks hear of every step instead.
//
// The dragged items' URIs are only known once they have been read from the drag source, which
// takes a round trip: the enter is told when they arrive, and motions before it only move the
// position the enter will carry. The read holds the drop target, not the view: the window may
// close before it comes back.
//
// A drag's reads wait while reads of an earlier drag are still out. GDK's X11 backend hands the
// answer to a read to the oldest read still out for the same selection and type, whoever's
// answer it is: a source that answers late would otherwise fill the next drag's read with its own
// items, and the page would be told of the wrong files.

#include "platform/gtk/drop_target.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/guard.hpp"
#include "platform/gtk/gtk_page.hpp"
#include "platform/gtk/owned.hpp"

namespace morva::platform::gtk {
namespace {

constexpr const char* kStateKey = "morva-drag";

using WhenRead = void (*)(GtkDropTargetAsync* target, std::vector<std::string> uris);

// The drag in progress over one view.
struct DragState {
  explicit DragState(WebKitWebView* over) : view(over) {}

  // Weak: a read of the items that is still out keeps the controller, and so this state, alive
  // after the view has gone.
  WeakRef<WebKitWebView> view;
  Owned<GdkDrop> drop;         // while a drag is over the view
  unsigned generation = 0;     // tells a late read of an earlier drag from this one's
  unsigned reads = 0;          // this drag's reads still out
  unsigned earlier_reads = 0;  // reads of earlier drags still out
  WhenRead waiting = nullptr;  // this drag's read, until those are in
  bool entered = false;        // the hooks were told of the enter
  bool dropped = false;        // dropped, and the drop not finished yet
  double x = 0;
  double y = 0;
  DragAnswer answer = {};
};

DragState& state_of(GtkDropTargetAsync* target) {
  return *static_cast<DragState*>(g_object_get_data(G_OBJECT(target), kStateKey));
}

// Until the hooks have answered the enter, the drag is held as a copy.
GdkDragAction action_of(const DragState& state) {
  if (!state.entered) return GDK_ACTION_COPY;
  if (!state.answer.taken) return static_cast<GdkDragAction>(0);
  return state.answer.copy ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0);
}

// The view's page hears of the step; once the view has gone the drag is still kept from
// everyone, and refused.
DragAnswer tell(DragState& state, DragMessage message) {
  const Owned<WebKitWebView> view = state.view.get();
  GtkPage* page = view ? page_of(view.get()) : nullptr;
  if (page == nullptr) return DragAnswer{.taken = true, .copy = false};
  return page->hooks().on_drag(message);
}

// Tells the drag's source that its drop is over, with the action taken (none: refused).
void finish(DragState& state, GdkDragAction action) {
  if (!state.dropped || !state.drop) return;
  state.dropped = false;
  gdk_drop_finish(state.drop.get(), action);
}

// Ends the drag in progress. A drop still waiting for its items is finished as refused: a new
// drag has taken its place, or the view is going, and its source would wait for an answer that
// never comes.
void forget(DragState& state) {
  finish(state, static_cast<GdkDragAction>(0));
  state.drop.reset();
  ++state.generation;
  state.earlier_reads += state.reads;
  state.reads = 0;
  state.waiting = nullptr;
  state.entered = false;
}

struct PendingRead {
  Owned<GtkDropTargetAsync> target;
  unsigned generation;
  WhenRead then;
};

std::vector<std::string> uris_of(const GValue* value) {
  std::vector<std::string> uris;
  if (value == nullptr || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return uris;
  for (auto* item = static_cast<GSList*>(g_value_get_boxed(value)); item != nullptr;
       item = item->next) {
    if (g_autofree char* uri = g_file_get_uri(G_FILE(item->data))) uris.emplace_back(uri);
  }
  return uris;
}

void issue_read(GtkDropTargetAsync* target, WhenRead then);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingRead> pending(static_cast<PendingRead*>(data));
  guarded("a drag's items", [&] {
    GError* error = nullptr;
    // A drag of anything but files has no URIs to tell: the read fails and the list is empty.
    const GValue* value = gdk_drop_read_value_finish(GDK_DROP(source), result, &error);
    g_clear_error(&error);
    GtkDropTargetAsync* target = pending->target.get();
    DragState& state = state_of(target);
    if (state.generation == pending->generation) {
      --state.reads;
      pending->then(target, uris_of(value));
      return;
    }
    if (--state.earlier_reads == 0 && state.waiting != nullptr) {
      issue_read(target, std::exchange(state.waiting, nullptr));
    }
  });
}

void issue_read(GtkDropTargetAsync* target, WhenRead then) {
  DragState& state = state_of(target);
  ++state.reads;
  auto* pending = new PendingRead{take_ref(target), state.generation, then};
  gdk_drop_read_value_async(state.drop.get(), GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
                            on_read, pending);
}

// Reads the drag's items, once no earlier drag's read is out. A read that has to wait takes the
// place of one already waiting: the drop's read replaces the enter's, and tells the enter too.
void read_uris(GtkDropTargetAsync* target, WhenRead then) {
  DragState& state = state_of(target);
  if (state.earlier_reads > 0) {
    state.waiting = then;
    return;
  }
  issue_read(target, then);
}

void enter_with(GtkDropTargetAsync* target, std::vector<std::string> uris) {
  DragState& state = state_of(target);
  if (state.entered || state.dropped) return;
  state.entered = true;
  state.answer = tell(
      state,
      {.kind = DragMessage::Kind::kEnter, .uris = std::move(uris), .x = state.x, .y = state.y});
  const GdkDragAction action = action_of(state);
  gdk_drop_status(state.drop.get(), action, action);
}

void drop_with(GtkDropTargetAsync* target, std::vector<std::string> uris) {
  DragState& state = state_of(target);
  // A drop can beat the enter's own read; the enter still comes first, with the same items.
  if (!state.entered) {
    state.entered = true;
    state.answer =
        tell(state, {.kind = DragMessage::Kind::kEnter, .uris = uris, .x = state.x, .y = state.y});
  }
  tell(state,
       {.kind = DragMessage::Kind::kDrop, .uris = std::move(uris), .x = state.x, .y = state.y});
  finish(state, action_of(state));
  forget(state);
}

gboolean on_accept(GtkDropTargetAsync*, GdkDrop*, gpointer) { return TRUE; }

GdkDragAction on_drag_enter(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y,
                            gpointer) {
  GdkDragAction action = GDK_ACTION_COPY;
  guarded("a drag's enter", [&] {
    DragState& state = state_of(target);
    forget(state);
    state.drop = take_ref(drop);
    state.x = x;
    state.y = y;
    read_uris(target, enter_with);
    action = action_of(state);
  });
  return action;
}

GdkDragAction on_drag_motion(GtkDropTargetAsync* target, GdkDrop*, double x, double y, gpointer) {
  GdkDragAction action = GDK_ACTION_COPY;
  guarded("a drag's motion", [&] {
    DragState& state = state_of(target);
    state.x = x;
    state.y = y;
    if (state.entered) tell(state, {.kind = DragMessage::Kind::kOver, .uris = {}, .x = x, .y = y});
    action = action_of(state);
  });
  return action;
}

void on_drag_leave(GtkDropTargetAsync* target, GdkDrop*, gpointer) {
  guarded("a drag's leave", [&] {
    DragState& state = state_of(target);
    // A drop ends the drag by itself: no leave follows it.
    if (state.entered && !state.dropped) {
      tell(state, {.kind = DragMessage::Kind::kLeave, .uris = {}, .x = state.x, .y = state.y});
    }
    if (!state.dropped) forget(state);
  });
}

gboolean on_drop(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer) {
  guarded("a drop", [&] {
    DragState& state = state_of(target);
    if (state.drop.get() != drop) {
      // Not the drag this target took in: accepted all the same, so it is finished here.
      gdk_drop_finish(drop, static_cast<GdkDragAction>(0));
      return;
    }
    state.x = x;
    state.y = y;
    state.dropped = true;  // the enter's read, if still out, now only comes with the drop
    read_uris(target, drop_with);
  });
  return TRUE;
}

// Capturing the drag's events is not enough: GTK tells every drop target on the widget that a
// drag has come in, whatever its phase, and WebKit's own would hand the page a dragenter. So the
// view's drop targets, all of them WebKit's at this point, come off the view. They stay alive
// as long as the view, since WebKit may still hold them.
void detach_engine_drop_targets(WebKitWebView* view) {
  using Controllers = std::vector<Owned<GtkEventController>>;
  auto detached = std::make_unique<Controllers>();
  const Owned<GListModel> controllers(gtk_widget_observe_controllers(GTK_WIDGET(view)));
  for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
    Owned<GtkEventController> controller(
        GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers.get(), i)));
    if (GTK_IS_DROP_TARGET_ASYNC(controller.get()) || GTK_IS_DROP_TARGET(controller.get())) {
      detached->push_back(std::move(controller));
    }
  }
  for (const auto& controller : *detached) {
    gtk_widget_remove_controller(GTK_WIDGET(view), controller.get());
  }
  attach_owned(view, "morva-engine-drop-targets", std::move(detached));
}

}  // namespace

void take_drags(WebKitWebView* view) {
  // Any content at all: a drag of text is kept from the page as much as one of files.
  GdkContentFormats* any = gdk_content_formats_new(nullptr, 0);
  GtkDropTargetAsync* target = gtk_drop_target_async_new(any, GDK_ACTION_COPY);
  g_object_set_data_full(G_OBJECT(target), kStateKey, new DragState(view), [](gpointer data) {
    std::unique_ptr<DragState> state(static_cast<DragState*>(data));
    guarded("a drag's end", [&] { forget(*state); });
  });
  connect<on_accept>(target, "accept");
  connect<on_drag_enter>(target, "drag-enter");
  connect<on_drag_motion>(target, "drag-motion");
  connect<on_drag_leave>(target, "drag-leave");
  connect<on_drop>(target, "drop");
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  detach_engine_drop_targets(view);
  gtk_widget_add_controller(GTK_WIDGET(view), GTK_EVENT_CONTROLLER(target));
}

}  // namespace morva::platform::gtk
