/*
 * Checks how the home folder is picked: an absolute HOME is used without consulting the user
 * database, and otherwise the database's answer is used only if it too is absolute. A second test
 * checks that home_directory keeps one stored result for the process.
 */
#include "base/home_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace morva {
namespace {

TEST(HomeDirectory, HomeFirstAndTheUserDatabaseOnlyWithoutIt) {
  struct Case {
    const char* env_home;
    std::optional<std::string> database;
    std::optional<std::string> home;
    bool asks_database;
  };
  const Case cases[] = {
      {"/home/ada", "/home/db", "/home/ada", false},
      {"/", std::nullopt, "/", false},
      // Unset, empty or relative: HOME names no folder, so the user database is asked.
      {nullptr, "/home/db", "/home/db", true},
      {"", "/home/db", "/home/db", true},
      {"home/ada", "/home/db", "/home/db", true},
      // Neither names an absolute folder: there is none.
      {nullptr, std::nullopt, std::nullopt, true},
      {nullptr, "", std::nullopt, true},
      {"~", "relative", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env_home != nullptr ? c.env_home : "(unset)");
    // Counts calls to the lookup, so each case proves the database is asked exactly once when HOME
    // fails and never when HOME suffices.
    int asked = 0;
    EXPECT_EQ(choose_home(c.env_home,
                          [&] {
                            ++asked;
                            return c.database;
                          }),
              c.home);
    EXPECT_EQ(asked, c.asks_database ? 1 : 0);
  }
}

TEST(HomeDirectory, WorkedOutOnceForTheProcess) {
  const auto& first = home_directory();
  const char* env = std::getenv("HOME");
  if (env != nullptr && env[0] == '/') {
    EXPECT_EQ(first, std::optional<std::string>(env));
  }
  // The same address on a second call shows a reference to one kept value is returned, not a
  // recomputed copy.
  EXPECT_EQ(&home_directory(), &first);
}

}  // namespace
}  // namespace morva
