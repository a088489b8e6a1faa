#include "base/worker_pool.hpp"

#include "base/guard.hpp"

namespace morva {

WorkerPool::WorkerPool(unsigned threads)
    : wanted_(threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency())) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (threads_.empty()) start_locked();
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

bool WorkerPool::started() const {
  std::lock_guard lock(mutex_);
  return !threads_.empty();
}

WorkerPool& WorkerPool::shared() {
  // Never destroyed: tasks may still be finishing while the process exits.
  static auto* pool = new WorkerPool();
  return *pool;
}

void WorkerPool::start_locked() {
  threads_.reserve(wanted_);
  for (unsigned i = 0; i < wanted_; ++i) threads_.emplace_back([this] { work(); });
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping, and nothing left to run
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // A task that throws loses its own work, never the worker or the process.
    guarded("a worker task", task);
  }
}

}  // namespace morva
