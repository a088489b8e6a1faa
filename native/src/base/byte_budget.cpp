/*
 * Keeps a shared byte count under a fixed total with a lock-free compare-and-swap loop; a
 * ByteLease records how much one holder took, so its release or destructor returns exactly that
 * amount.
 */
#include "base/byte_budget.hpp"

#include <utility>

namespace morva {

bool ByteBudget::try_take(std::size_t bytes) {
  std::size_t used = used_.load(std::memory_order_relaxed);
  do {
    // Written as `total_ - used` rather than `used + bytes`, so a huge request cannot wrap around;
    // a failed exchange reloads `used` and the check runs again.
    if (bytes > total_ - used) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void ByteBudget::give_back(std::size_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

ByteLease::ByteLease(ByteLease&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), held_(std::exchange(other.held_, 0)) {}

ByteLease& ByteLease::operator=(ByteLease&& other) noexcept {
  if (this != &other) {
    // Returns what this lease held before taking over the other's.
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    held_ = std::exchange(other.held_, 0);
  }
  return *this;
}

bool ByteLease::grow(std::size_t bytes) {
  if (budget_ == nullptr || !budget_->try_take(bytes)) return false;
  held_ += bytes;
  return true;
}

void ByteLease::release() {
  if (budget_ != nullptr && held_ != 0) budget_->give_back(held_);
  held_ = 0;
}

}  // namespace morva
