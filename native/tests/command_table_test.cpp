/*
 * Tests CommandTable, which maps command names to handlers and settles each call's ReplyChannel
 * from what the handler returns. Handlers here return JSON, bytes, a ready Reply, a string,
 * nullptr or an error text; dispatch turns each into a Reply and reports whether the name was
 * known. Commands marked Runs::kOnWorker are handed to the Worker's spawn as tasks that run on
 * their own copy of the call. A task that throws is answered with the Worker's failure text. A
 * name listed twice ends the program when the table is built.
 */
#include "calls/command_table.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace morva {

// Readable failure messages for replies.
static void PrintTo(const Reply& r, std::ostream* os) {
  // The kind's integer value picks its name, so these three names must stay in the order of
  // Reply::Kind's enumerators.
  static const char* const kKinds[] = {"json", "bytes", "error"};
  *os << kKinds[static_cast<int>(r.kind)] << " " << r.json << " (" << r.bytes.size() << " bytes)";
}

namespace {

struct Dispatched {
  Handled handled;
  std::optional<Reply> reply;
};

Dispatched dispatch(const CommandTable& table, std::string command) {
  // Stays empty unless dispatch settles the reply before it returns, which is how a declined name
  // shows.
  auto reply = std::make_shared<std::optional<Reply>>();
  PageCall call;
  call.command = std::move(command);
  call.reply = std::make_shared<ReplyChannel>([reply](Reply r) { *reply = std::move(r); });
  const Handled handled = table.dispatch(call);
  return {handled, *reply};
}

TEST(CommandTable, RunsTheNamedCommandAndSettlesItsAnswer) {
  const Reply kept{Reply::Kind::kError, R"("kept as it was")", {}};
  const CommandTable table({
      {"value",
       [](const PageCall&) -> Answer {
         return nlohmann::json{{"a", 1}};
       }},
      {"fails", [](const PageCall&) -> Answer { return std::unexpected(std::string("no")); }},
      {"bytes",
       [](const PageCall&) -> Answer {
         return Bytes{1, 2};
       }},
      {"forwards", [&](const PageCall&) -> Answer { return kept; }},
      // A text that is not UTF-8 cannot be encoded: the page still hears back.
      {"unencodable", [](const PageCall&) -> Answer { return std::string("\xFF"); }},
  });
  // The forwards case expects its Reply back unchanged, even though its kind is an error.
  const struct {
    const char* command;
    Reply reply;
  } cases[] = {
      {"value", {Reply::Kind::kJson, R"({"a":1})", {}}},
      {"fails", {Reply::Kind::kError, R"("no")", {}}},
      {"bytes", {Reply::Kind::kBytes, {}, Bytes{1, 2}}},
      {"forwards", kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto got = dispatch(table, c.command);
    EXPECT_EQ(got.handled, Handled::kYes);
    EXPECT_EQ(got.reply, c.reply);
  }
  const auto unencodable = dispatch(table, "unencodable");
  ASSERT_TRUE(unencodable.reply.has_value());
  // Only the kind is checked; the wording of the encoding error is not pinned here.
  EXPECT_EQ(unencodable.reply->kind, Reply::Kind::kError);

  // An unknown name, or one in another letter case, is declined and its reply left alone.
  for (const char* unknown : {"Value", "valu", ""}) {
    SCOPED_TRACE(unknown);
    const auto got = dispatch(table, unknown);
    EXPECT_EQ(got.handled, Handled::kNo);
    EXPECT_FALSE(got.reply.has_value());
  }
}

TEST(CommandTable, WorkerCommandsRunAsTasksOnACopyOfTheCall) {
  std::vector<std::function<void()>> tasks;
  std::vector<std::string> seen;
  // spawn only collects tasks, so the test decides when they run.
  const CommandTable table(
      {
          {"now", [&](const PageCall& call) -> Answer { return call.command; }},
          {"later",
           [&](const PageCall& call) -> Answer {
             seen.push_back(call.window_label);
             return nullptr;
           },
           Runs::kOnWorker},
      },
      Worker{.spawn = [&](std::function<void()> task) { tasks.push_back(std::move(task)); }});

  // A command without Runs::kOnWorker runs inline and spawns nothing, and its returned string is
  // encoded as a JSON string.
  EXPECT_EQ(dispatch(table, "now").reply, (Reply{Reply::Kind::kJson, R"("now")", {}}));
  EXPECT_TRUE(tasks.empty());

  std::optional<Reply> later;
  {
    PageCall call;
    call.command = "later";
    call.window_label = "main";
    call.reply = std::make_shared<ReplyChannel>([&](Reply r) { later = std::move(r); });
    EXPECT_EQ(table.dispatch(call), Handled::kYes);
  }  // the caller's record is gone before the task runs
  ASSERT_EQ(tasks.size(), 1u);
  // The task has not run yet, so the reply is still open even though dispatch already returned
  // kYes.
  EXPECT_FALSE(later.has_value());
  for (auto& task : tasks) task();
  // The task still sees the window label after the caller's PageCall is destroyed, so it works on
  // a copy.
  EXPECT_EQ(seen, std::vector<std::string>{"main"});
  // A nullptr answer encodes as JSON null.
  EXPECT_EQ(later, (Reply{Reply::Kind::kJson, "null", {}}));
}

TEST(CommandTable, AnExceptionInAWorkerCommandAnswersWithTheFailureText) {
  std::function<void()> task;
  auto reply = std::make_shared<std::optional<Reply>>();
  // The exception's own text, boom, is not sent. The page gets the Worker's failure text as a JSON
  // string error.
  const CommandTable table(
      {{"breaks", [](const PageCall&) -> Answer { throw std::runtime_error("boom"); },
        Runs::kOnWorker}},
      Worker{.spawn = [&](std::function<void()> t) { task = std::move(t); },
             .task = "a test command",
             .failure = "the test command failed"});
  PageCall call;
  call.command = "breaks";
  call.reply = std::make_shared<ReplyChannel>([reply](Reply r) { *reply = std::move(r); });
  ASSERT_EQ(table.dispatch(call), Handled::kYes);
  ASSERT_TRUE(task);
  task();
  EXPECT_EQ(*reply, (Reply{Reply::Kind::kError, R"("the test command failed")", {}}));
}

TEST(CommandTableDeathTest, ANameListedTwiceEndsTheProgram) {
  const auto twice = [] {
    const CommandTable table({{"a", [](const PageCall&) -> Answer { return nullptr; }},
                              {"a", [](const PageCall&) -> Answer { return nullptr; }}});
  };
  // The duplicate is caught when the table is built, and the message names the command.
  EXPECT_DEATH(twice(), "the command `a` is in its table twice");
}

}  // namespace
}  // namespace morva
