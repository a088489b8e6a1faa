#include "platform/script_batch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morva::platform {
namespace {

// What the page is given, in order, for a run of scripts and flushes ("" marks a flush).
std::vector<std::string> evaluated(ScriptBatch& batch, const std::vector<std::string>& steps) {
  std::vector<std::string> out;
  for (const auto& step : steps) {
    if (step.empty()) {
      if (auto held = batch.flush(); !held.empty()) out.push_back(held);
    } else if (auto now = batch.add(step)) {
      out.push_back(*now);
    }
  }
  return out;
}

TEST(ScriptBatch, TheFirstScriptRunsAtOnceAndTheRestTogetherAtTheFlushInOrder) {
  struct Case {
    std::vector<std::string> steps;
    std::vector<std::string> evaluated;
  };
  const Case cases[] = {
      {{"a()", ""}, {"a()"}},
      {{"a()", "b()", "c()", ""}, {"a()", "try{b()\n}catch(e){}\ntry{c()\n}catch(e){}\n"}},
      // After a flush the next script runs at once again.
      {{"a()", "", "b()", "c()", ""}, {"a()", "b()", "try{c()\n}catch(e){}\n"}},
      // A script that ends in a line comment cannot swallow the block's end.
      {{"a()", "b() // done", ""}, {"a()", "try{b() // done\n}catch(e){}\n"}},
  };
  for (const auto& c : cases) {
    ScriptBatch batch;
    EXPECT_EQ(evaluated(batch, c.steps), c.evaluated);
    EXPECT_FALSE(batch.open());
  }
}

TEST(ScriptBatch, AnOpenBatchAsksForAFlushAndHeldTextPastTheLimitGoesAtOnce) {
  ScriptBatch batch;
  EXPECT_FALSE(batch.open());
  ASSERT_TRUE(batch.add("first()"));
  EXPECT_TRUE(batch.open());

  const std::string large(ScriptBatch::kMaxHeld / 2, 'x');
  EXPECT_FALSE(batch.add(large));
  const auto both = batch.add(large);
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, "try{" + large + "\n}catch(e){}\ntry{" + large + "\n}catch(e){}\n");
  // The batch stays open: what comes next is held for the flush still to come.
  EXPECT_TRUE(batch.open());
  EXPECT_FALSE(batch.add("last()"));
  EXPECT_EQ(batch.flush(), "try{last()\n}catch(e){}\n");
}

}  // namespace
}  // namespace morva::platform
