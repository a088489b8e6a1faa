// Reading the clipboard: GDK's asynchronous read, a chunk at a time, with a cap and a time limit.
//
// The read may outlast its reason: the time limit answers `done` while GDK still has the read
// out, and GDK's callback, whenever it comes, only ends it. A read whose owner has not answered
// by then is ended in GDK too (x11_end_waiting_selection_read): its owner may have quit, and the
// read would otherwise take the answer meant for the next one of the same type.

#include "platform/gtk/clipboard_read.hpp"

#include <memory>
#include <utility>

#include "base/guard.hpp"
#include "platform/gtk/owned.hpp"
#include "platform/gtk/x11.hpp"

namespace morva::platform::gtk {
namespace {

constexpr gsize kChunk = gsize{1} << 20;

struct Read {
  Read(GdkClipboard* from, std::string as, std::function<void(std::optional<Bytes>)> then,
       std::size_t most)
      : clipboard(take_ref(from)), type(std::move(as)), done(std::move(then)), cap(most) {}
  ~Read() {
    if (timer != 0) g_source_remove(timer);
  }
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;

  Owned<GdkClipboard> clipboard;
  std::string type;
  std::function<void(std::optional<Bytes>)> done;
  std::size_t cap;
  bool opened = false;  // the owner has answered
  Owned<GCancellable> cancellable{g_cancellable_new()};
  Owned<GInputStream> stream;
  Bytes bytes;
  guint timer = 0;
};

// Answers `done` unless it has been answered; the read itself may still be out.
void answer(Read& read, std::optional<Bytes> bytes) {
  if (!read.done) return;
  if (read.timer != 0) {
    g_source_remove(read.timer);
    read.timer = 0;
  }
  const auto done = std::exchange(read.done, nullptr);
  g_cancellable_cancel(read.cancellable.get());
  done(std::move(bytes));
}

void read_more(std::unique_ptr<Read> read);

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Read> read(static_cast<Read*>(data));
  guarded("a clipboard read", [&] {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GBytes) chunk =
        g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (chunk == nullptr || !read->done) return answer(*read, std::nullopt);
    gsize size = 0;
    const auto* at = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
    if (size == 0) return answer(*read, std::move(read->bytes));
    if (read->bytes.size() + size > read->cap) return answer(*read, std::nullopt);
    read->bytes.insert(read->bytes.end(), at, at + size);
    read_more(std::move(read));
  });
}

void read_more(std::unique_ptr<Read> read) {
  GInputStream* stream = read->stream.get();
  GCancellable* cancellable = read->cancellable.get();
  g_input_stream_read_bytes_async(stream, kChunk, G_PRIORITY_DEFAULT, cancellable, on_chunk,
                                  read.release());
}

void on_opened(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Read> read(static_cast<Read*>(data));
  guarded("a clipboard read", [&] {
    g_autoptr(GError) error = nullptr;
    read->opened = true;
    read->stream.reset(gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, &error));
    if (read->stream == nullptr || !read->done) return answer(*read, std::nullopt);
    read_more(std::move(read));
  });
}

}  // namespace

void read_clipboard(GdkClipboard* clipboard, const std::string& type, std::size_t cap,
                    std::chrono::milliseconds timeout,
                    std::function<void(std::optional<Bytes>)> done) {
  auto* read = new Read(clipboard, type, std::move(done), cap);
  // The read owns itself and lives until GDK's callback; the timer only answers early, and goes
  // with the read at the latest.
  read->timer = g_timeout_add(
      static_cast<guint>(timeout.count()),
      +[](gpointer data) -> gboolean {
        auto* late = static_cast<Read*>(data);
        late->timer = 0;
        guarded("a clipboard read's time limit", [&] {
          answer(*late, std::nullopt);
          if (!late->opened) {
            x11_end_waiting_selection_read(gdk_clipboard_get_display(late->clipboard.get()),
                                           "CLIPBOARD", late->type.c_str());
          }
        });
        return G_SOURCE_REMOVE;
      },
      read);
  const char* types[] = {type.c_str(), nullptr};
  gdk_clipboard_read_async(clipboard, types, G_PRIORITY_DEFAULT, read->cancellable.get(), on_opened,
                           read);
}

}  // namespace morva::platform::gtk
