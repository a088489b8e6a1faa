#include "base/process.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace morva {
namespace {

namespace fs = std::filesystem;

// A folder of its own per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "morva-process-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool has_children() {
  errno = 0;
  return !(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

bool wait_for_file(const fs::path& path) {
  for (int i = 0; i < 500 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(path);
}

TEST(Process, FailuresToStartAreTheSystemsTexts) {
  using Start = std::expected<void, std::string> (*)(const std::vector<std::string>&);
  struct Case {
    std::vector<std::string> argv;
    std::string error;
  };
  TempDir dir;
  const fs::path text = dir.path() / "text";
  const fs::path no_program = dir.path() / "no-program";
  std::ofstream(text) << "touch " << (dir.path() / "ran").string() << "\n";
  fs::copy_file(text, no_program);
  fs::permissions(text, fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(no_program, fs::perms::owner_all);
  const Case cases[] = {
      {{"/nonexistent/morva-opener"}, "No such file or directory (os error 2)"},
      {{text.string()}, "Permission denied (os error 13)"},
      // Executable but no program: refused, never handed to a shell as a script.
      {{no_program.string()}, "Exec format error (os error 8)"},
      {{"/bin/true", std::string("a\0b", 3)}, "nul byte found in provided data"},
      {{std::string("/bin/tr\0ue", 10)}, "nul byte found in provided data"},
  };
  for (Start start : {Start(process::start_detached), Start(process::run_and_wait)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.argv.front());
      auto started = start(c.argv);
      EXPECT_FALSE(started) << c.argv.front();
      if (started) continue;
      EXPECT_EQ(started.error(), c.error);
    }
  }
  // Nothing that failed to start is left behind, and nothing ran.
  EXPECT_FALSE(has_children());
  EXPECT_FALSE(fs::exists(dir.path() / "ran"));
}

TEST(Process, ANamedProgramThatFailsIsReportedWithItsCommandLine) {
  auto ok = process::run_and_wait({"true", "https://x/"});
  EXPECT_TRUE(ok) << ok.error();
  auto failed = process::run_and_wait({"false", "https://x/?a=\"b\""});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), R"(Launcher "false" "https://x/?a=\"b\"" failed with exit status: 1)");
  auto missing = process::run_and_wait({"morva-no-such-program", "x"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(has_children());
}

TEST(Process, ADetachedProgramRunsWithTheArgumentsAsGivenAndIsNoChildOfOurs) {
  TempDir dir;
  const fs::path out = dir.path() / "argv";
  // Shell syntax in an argument stays text: the shell here is the program itself, never a layer
  // between us and it, and it sees the arguments exactly.
  const std::string tricky = "a b; touch " + (dir.path() / "pwned").string() + " $(id) `x`";
  auto started =
      process::start_detached({"/bin/sh", "-c",
                               "printf '%s\\n' \"$@\" > \"$0\"; ls -l /proc/self/fd/0 >> \"$0\"; "
                               "ps -o sid= -p $$ >> \"$0\"; touch \"$0.done\"",
                               out.string(), tricky, "--x"});
  ASSERT_TRUE(started) << started.error();
  // Returned as soon as the program started: the intermediate process has been reaped, and
  // the program itself is not our child.
  EXPECT_FALSE(has_children());
  ASSERT_TRUE(wait_for_file(out.string() + ".done"));
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, tricky);
  std::getline(in, line);
  EXPECT_EQ(line, "--x");
  std::getline(in, line);
  EXPECT_NE(line.find("/dev/null"), std::string::npos) << line;
  std::getline(in, line);
  // A session of its own.
  EXPECT_NE(std::stol(line), static_cast<long>(getsid(0)));
  EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
}

TEST(Process, VariablesMorvaSetForItselfStayOutOfTheProgramsItStarts) {
  TempDir dir;
  const fs::path out = dir.path() / "env";
  setenv("MORVA_TEST_OWN", "own", 1);
  setenv("MORVA_TEST_OWN_NOT", "user's", 1);  // the same start, another name: it stays
  process::keep_from_programs("MORVA_TEST_OWN");
  const std::string script =
      "printf '%s|%s\\n' \"${MORVA_TEST_OWN-unset}\" \"$MORVA_TEST_OWN_NOT\" >> \"$0\"";
  auto waited = process::run_and_wait({"/bin/sh", "-c", script, out.string()});
  ASSERT_TRUE(waited) << waited.error();
  auto started =
      process::start_detached({"/bin/sh", "-c", script + "; touch \"$0.done\"", out.string()});
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(wait_for_file(out.string() + ".done"));
  std::ifstream in(out);
  std::string line;
  for (const char* how : {"run_and_wait", "start_detached"}) {
    std::getline(in, line);
    EXPECT_EQ(line, "unset|user's") << how;
  }
  EXPECT_STREQ(getenv("MORVA_TEST_OWN"), "own");  // Morva itself keeps it
}

}  // namespace
}  // namespace morva
