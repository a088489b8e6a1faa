#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morva {

// The asynchronous runtime: one worker per processor core, started on the first task so that a
// run that never needs it pays nothing. Work that touches windows or pages must be posted back to
// the main loop from the task.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 0);  // 0: one per core
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void spawn(std::function<void()> task);
  bool started() const;

  // The process-wide pool.
  static WorkerPool& shared();

 private:
  void start_locked();
  void work();

  unsigned wanted_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace morva
