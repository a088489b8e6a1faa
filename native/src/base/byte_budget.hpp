#pragma once

#include <atomic>
#include <cstddef>

namespace morva {

// A number of bytes that many holders draw on at once, never more than its total between them.
// Any thread.
class ByteBudget {
 public:
  explicit ByteBudget(std::size_t total) : total_(total) {}
  ByteBudget(const ByteBudget&) = delete;
  ByteBudget& operator=(const ByteBudget&) = delete;

  // Takes `bytes` if that many are left; false, taking nothing, otherwise.
  bool try_take(std::size_t bytes);
  void give_back(std::size_t bytes);
  std::size_t in_use() const { return used_.load(std::memory_order_relaxed); }
  std::size_t total() const { return total_; }

 private:
  const std::size_t total_;
  std::atomic<std::size_t> used_{0};
};

// Bytes held from a budget, given back when the lease ends. Move-only; an empty lease holds
// nothing and belongs to no budget.
class ByteLease {
 public:
  ByteLease() = default;
  explicit ByteLease(ByteBudget& budget) : budget_(&budget) {}
  ByteLease(ByteLease&& other) noexcept;
  ByteLease& operator=(ByteLease&& other) noexcept;
  ByteLease(const ByteLease&) = delete;
  ByteLease& operator=(const ByteLease&) = delete;
  ~ByteLease() { release(); }

  // Holds `bytes` more; false, holding no more, when the budget has not that many left or the
  // lease belongs to no budget.
  bool grow(std::size_t bytes);
  std::size_t size() const { return held_; }
  // Gives back everything held.
  void release();

 private:
  ByteBudget* budget_ = nullptr;
  std::size_t held_ = 0;
};

}  // namespace morva
