/*
 * Routes diagnostics to one replaceable sink held through a shared_ptr.
 */
#include "base/log.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace morva::log {
namespace {

std::mutex sink_mutex;
std::shared_ptr<const Sink> current_sink;
// Checked before taking the lock, so the unattached case costs one load.
std::atomic<bool> attached{false};

void emit(Level level, std::string_view message) {
  if (!attached.load(std::memory_order_acquire)) return;
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(sink_mutex);
    // The sink is copied under the lock and called outside it, so a set_sink during a call neither
    // waits on it nor frees the function in use.
    sink = current_sink;
  }
  if (sink && *sink) (*sink)(level, message);
}

}  // namespace

void set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex);
  const bool has = static_cast<bool>(sink);
  current_sink = has ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  // Stored under the lock after current_sink, so this release store pairs with the acquire load in
  // emit.
  attached.store(has, std::memory_order_release);
}

void debug(std::string_view message) { emit(Level::kDebug, message); }
void error(std::string_view message) { emit(Level::kError, message); }

}  // namespace morva::log
