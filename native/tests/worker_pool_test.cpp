/*
 * Checks that WorkerPool starts lazily, spreads tasks over at most its thread count and never onto
 * the caller, survives a throwing task, and finishes queued work before destruction.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/worker_pool.hpp"

namespace morva {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, StartsOnFirstUseAndRunsEveryTaskInAnyOrder) {
  WorkerPool pool(3);
  // No threads exist until the first spawn, as checked after the loop.
  EXPECT_FALSE(pool.started());
  constexpr int kTasks = 60;
  std::latch done(kTasks);
  std::mutex mutex;
  std::set<int> finished;
  std::set<std::thread::id> workers;
  for (int i = 0; i < kTasks; ++i) {
    pool.spawn([&, i] {
      // Early tasks take longest, so completion order differs from submission order.
      if (i < 3) std::this_thread::sleep_for(20ms);
      {
        std::lock_guard lock(mutex);
        finished.insert(i);
        workers.insert(std::this_thread::get_id());
      }
      done.count_down();
    });
  }
  EXPECT_TRUE(pool.started());
  done.wait();
  EXPECT_EQ(finished.size(), std::size_t{kTasks});
  EXPECT_LE(workers.size(), 3u);
  EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u) << "a task ran on the caller";
}

TEST(WorkerPool, ATaskThatThrowsCostsNeitherTheWorkerNorLaterTasks) {
  WorkerPool pool(1);
  ::testing::internal::CaptureStderr();
  std::latch done(1);
  // With one worker, the second task can count down only if that worker outlives the throw.
  pool.spawn([] { throw std::runtime_error("broken task"); });
  pool.spawn([&] { done.count_down(); });
  done.wait();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("broken task"), std::string::npos) << err;
}

TEST(WorkerPool, DestructionWaitsForQueuedAndRunningTasks) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(2);
    for (int i = 0; i < 10; ++i) {
      pool.spawn([&] {
        std::this_thread::sleep_for(5ms);
        ++ran;
      });
    }
  }  // joins here
  // Ten 5ms tasks on two workers leave most queued at scope exit, so all ten running shows the
  // destructor drains the queue.
  EXPECT_EQ(ran.load(), 10);
}

}  // namespace
}  // namespace morva
