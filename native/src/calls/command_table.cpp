/*
 * Holds a table's commands and sends each call to the one it names. The constructor rejects names
 * given twice and, when spawn is empty, falls back to the shared worker pool. dispatch settles the
 * reply at once for kNow commands. For other commands it copies the call into a task on spawn,
 * where guarded runs the command and fails the reply if the command breaks off.
 */
#include "calls/command_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/guard.hpp"
#include "base/worker_pool.hpp"

namespace morva {

CommandTable::CommandTable(std::vector<Command> commands, Worker worker)
    : commands_(std::move(commands)), worker_(std::move(worker)) {
  // Each pair of entries is compared once, so a duplicate ends the program at construction rather
  // than at dispatch.
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (commands_[i].name != commands_[j].name) continue;
      std::fprintf(stderr, "Morva: the command `%s` is in its table twice\n",
                   std::string(commands_[i].name).c_str());
      std::abort();
    }
  }
  if (!worker_.spawn) {
    worker_.spawn = [](std::function<void()> task) { WorkerPool::shared().spawn(std::move(task)); };
  }
}

const Command* CommandTable::find(std::string_view name) const {
  // This is a linear search; because names are unique, the first match is the only one.
  for (const auto& command : commands_) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

Handled CommandTable::dispatch(PageCall& call) const {
  const Command* command = find(call.command);
  if (command == nullptr) return Handled::kNo;
  if (command->runs == Runs::kNow) {
    call.reply->settle(command->run(call));
    return Handled::kYes;
  }
  // The table lives as long as its service, which outlives the tasks it spawns.
  auto task_call = std::make_shared<PageCall>(call);
  worker_.spawn([this, command, task_call] {
    ReplyChannel& reply = *task_call->reply;
    guarded(
        worker_.task, [&] { reply.settle(command->run(*task_call)); },
        [&] { reply.try_fail(worker_.failure); });
  });
  return Handled::kYes;
}

}  // namespace morva
