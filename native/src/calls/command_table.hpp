#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/page_call.hpp"
#include "calls/service.hpp"

namespace morva {

// Where a command runs: at once, on the thread that routes the call, or as a task of its own on
// a worker, for commands that read files, decode images or start programs.
enum class Runs { kNow, kOnWorker };

// One command: the name a page calls it by and the small function that answers it.
struct Command {
  using Run = std::function<Answer(const PageCall&)>;
  std::string_view name;
  Run run;
  Runs runs = Runs::kNow;
};

// What runs a table's worker commands, and what is said when one breaks off.
struct Worker {
  using Spawn = std::function<void(std::function<void()>)>;
  // Runs a task; the shared worker pool when empty (tests run tasks at once).
  Spawn spawn;
  // How the log names a task that broke off ("an image command"), and the failure its call is
  // answered with then.
  std::string_view task = "a command";
  std::string_view failure = "the command failed unexpectedly";
};

// A set of commands, each under its own name. It finds the command a call names, runs it where
// the command says and settles the call's reply with the answer, so that no command touches a
// reply channel itself.
class CommandTable {
 public:
  // A name given twice is a programming error and ends the program.
  explicit CommandTable(std::vector<Command> commands, Worker worker = {});

  // kNo, with the reply untouched, when no command has the call's name. A worker command gets a
  // copy of the call: the caller's record may be gone by the time the task runs.
  Handled dispatch(PageCall& call) const;

  const Command* find(std::string_view name) const;

 private:
  std::vector<Command> commands_;
  Worker worker_;
};

// A service whose commands are one table: handle() is the table's dispatch.
class TableService : public Service {
 public:
  Handled handle(PageCall& call) final { return commands_.dispatch(call); }

 protected:
  explicit TableService(std::vector<Command> commands, Worker worker = {})
      : commands_(std::move(commands), std::move(worker)) {}

 private:
  CommandTable commands_;
};

}  // namespace morva
