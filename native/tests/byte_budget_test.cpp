/*
 * Tests ByteBudget, a fixed total of bytes, and ByteLease, which grows its share of a budget and
 * returns that share when released, moved from or destroyed.
 */
#include "base/byte_budget.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace morva {
namespace {

TEST(ByteBudget, LeasesHoldWhatTheyGrewByUntilTheyEnd) {
  ByteBudget budget(100);
  {
    ByteLease a(budget);
    EXPECT_TRUE(a.grow(60));
    ByteLease b(budget);
    // With 60 of 100 held, 41 is refused and 40 fits exactly.
    EXPECT_FALSE(b.grow(41)) << "more than is left";
    EXPECT_TRUE(b.grow(40));
    EXPECT_FALSE(b.grow(1));
    EXPECT_EQ(budget.in_use(), 100u);
    // A lease moved on still holds its bytes; the one it left holds none.
    ByteLease moved = std::move(a);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(moved.size(), 60u);
    moved.release();
    EXPECT_EQ(budget.in_use(), 40u);
  }
  // Leaving the scope destroys b, which returns its 40 bytes.
  EXPECT_EQ(budget.in_use(), 0u);
  EXPECT_FALSE(ByteLease().grow(1)) << "a lease of no budget holds nothing";
}

TEST(ByteBudget, ManyThreadsNeverTakeMoreThanTheTotal) {
  ByteBudget budget(1000);
  std::vector<std::thread> threads;
  std::atomic<std::size_t> taken{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        if (budget.try_take(3)) taken += 3;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), budget.in_use());
  EXPECT_LE(budget.in_use(), 1000u);
  // 8000 tries of 3 bytes far exceed 1000, so the budget should fill to 999, which is 333 takes.
  EXPECT_GE(budget.in_use(), 1000u - 2);
}

}  // namespace
}  // namespace morva
