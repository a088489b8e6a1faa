/*
 * Tests the greet command through program_commands, the program's command table, along with the
 * args:: readers whose messages the commands reply with. call_table wraps a command name and
 * arguments in a PageCall whose reply channel stores the reply in a local. Each test therefore
 * sees both whether the table took the call and what it answered. Replies are compared as whole
 * Reply values: kind, JSON text and an empty byte part. Error texts share one shape: key and
 * command first, then a missing-key, bytes-payload or invalid-type text describing the value
 * found.
 */
#include "commands/greet.hpp"

#include <gtest/gtest.h>

#include "calls/command_args.hpp"

namespace morva {

// Readable failure messages for replies.
static void PrintTo(const Reply& r, std::ostream* os) {
  // The names are indexed by the kind's integer value, so they must stay in the same order as
  // Reply::Kind.
  static const char* const kKinds[] = {"json", "bytes", "error"};
  *os << kKinds[static_cast<int>(r.kind)] << " " << r.json;
}

namespace {

// Runs `command` through the program's command table; the reply, if one was sent.
struct Outcome {
  Handled handled;
  std::optional<Reply> reply;
};

Outcome call_table(std::string command, Arguments arguments) {
  std::optional<Reply> reply;
  PageCall call;
  call.command = std::move(command);
  call.arguments = std::move(arguments);
  // The lambda writes into the local reply by reference, so only a reply sent while
  // program_commands runs is seen.
  call.reply = std::make_shared<ReplyChannel>([&](Reply r) { reply = std::move(r); });
  const Handled handled = program_commands(call);
  return {handled, reply};
}

// Expected replies carry the text as a JSON-encoded string, quoted and escaped, with no bytes.
Reply ok_text(const std::string& text) {
  return {Reply::Kind::kJson, nlohmann::json(text).dump(), {}};
}
Reply error_text(const std::string& text) {
  return {Reply::Kind::kError, nlohmann::json(text).dump(), {}};
}

// Extra keys are ignored, and the name is inserted verbatim with no trimming or escaping; an empty
// name gives "Hello, !".
TEST(Greet, GreetsTheNameExactlyAsGiven) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"Ada"})", "Hello, Ada! You've been greeted from C++!"},
      {R"({"name":""})", "Hello, ! You've been greeted from C++!"},
      {R"({"name":"Ada","age":36,"name2":null})", "Hello, Ada! You've been greeted from C++!"},
      {R"({"name":"  <b>\"Ada\"</b>\n ☃ "})",
       "Hello,   <b>\"Ada\"</b>\n ☃ ! You've been greeted from C++!"},
  };
  for (const auto& [args, greeting] : cases) {
    auto out = call_table("greet", nlohmann::json::parse(args));
    EXPECT_EQ(out.handled, Handled::kYes);
    EXPECT_EQ(out.reply, ok_text(greeting)) << args;
  }
}

TEST(Greet, RefusesArgumentsItCannotDecode) {
  const std::string type = "invalid args `name` for command `greet`: invalid type: ";
  const std::string missing =
      "invalid args `name` for command `greet`: command greet missing required key name";
  // A bytes payload fails with the bytes text, even when empty. Any JSON that is not an object
  // with a lowercase name key counts as missing, including a string, an array and null.
  const std::pair<Arguments, std::string> cases[] = {
      {Bytes{'A', 'd', 'a'},
       "invalid args `name` for command `greet`: command greet expected a value for key name but "
       "the IPC call used a bytes payload"},
      {Bytes{},
       "invalid args `name` for command `greet`: command greet expected a value for key "
       "name but the IPC call used a bytes payload"},
      {nlohmann::json::parse("{}"), missing},
      {nlohmann::json::parse(R"({"Name":"Ada"})"), missing},
      {nlohmann::json::parse(R"("Ada")"), missing},
      {nlohmann::json::parse(R"(["Ada"])"), missing},
      {nlohmann::json::parse("null"), missing},
  };
  for (const auto& [args, text] : cases) {
    auto out = call_table("greet", args);
    EXPECT_EQ(out.handled, Handled::kYes);
    EXPECT_EQ(out.reply, error_text(text));
  }

  // The type text describes the value found.
  const std::pair<const char*, const char*> values[] = {
      {"5", "integer `5`"},
      {"-5", "integer `-5`"},
      {"0", "integer `0`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"2.0", "floating point `2.0`"},
      {"1.5", "floating point `1.5`"},
      {"-0.25", "floating point `-0.25`"},
      {"1e2", "floating point `100.0`"},
      {"0.1", "floating point `0.1`"},
      {"1e-7", "floating point `0.0000001`"},
      {"-0.0", "floating point `-0.0`"},
      {"18446744073709551616", "floating point `18446744073709552000.0`"},
      {"1e300", nullptr},  // checked below: too long to write out here
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"[]", "sequence"},
      {"[\"Ada\"]", "sequence"},
      {"{}", "map"},
  };
  // Each value is placed as name. Floats are written in full decimal with a .0 on whole numbers:
  // 1e2 becomes 100.0 and 1e-7 becomes 0.0000001. 18446744073709551616, one above the largest u64,
  // is read as a float.
  for (const auto& [value, description] : values) {
    auto out = call_table("greet", nlohmann::json::parse(std::string(R"({"name":)") + value + "}"));
    // The 1e300 case expects a 1 followed by 300 zeros and .0.
    const std::string d =
        description != nullptr ? description : "floating point `1" + std::string(300, '0') + ".0`";
    EXPECT_EQ(out.reply, error_text(type + d + ", expected a borrowed string")) << value;
  }
}

// Matching is exact and case-sensitive; a declined call gets Handled::kNo and no reply.
TEST(Greet, TheTableKnowsOnlyGreetByItsExactName) {
  for (const char* name :
       {"Greet", "GREET", "greet ", " greet", "greet\n", "gree", "greeter", "", "plugin:greet"}) {
    auto out = call_table(name, nlohmann::json::parse(R"({"name":"Ada"})"));
    EXPECT_EQ(out.handled, Handled::kNo) << name;
    EXPECT_FALSE(out.reply) << name;  // a declined call leaves the channel to the router
  }
}

// optional_string yields the text, or an empty optional for null or a missing key. Any other type,
// or a bytes payload, is an error naming the command and key.
TEST(CommandArgs, OptionalTextsCountAbsentAndNullAsNotGiven) {
  struct Case {
    Arguments args;
    std::expected<std::optional<std::string>, std::string> want;
  };
  const Case cases[] = {
      {nlohmann::json::parse(R"({"with":"Safari"})"), std::optional<std::string>("Safari")},
      {nlohmann::json::parse(R"({"with":null})"), std::optional<std::string>()},
      {nlohmann::json::parse(R"({})"), std::optional<std::string>()},
      {nlohmann::json::parse(R"({"with":3})"),
       std::unexpected(std::string("invalid args `with` for command `open_url`: invalid type: "
                                   "integer `3`, expected a string"))},
      {Bytes{1},
       std::unexpected(std::string("invalid args `with` for command `open_url`: command open_url "
                                   "expected a value for key with but the IPC call used a bytes "
                                   "payload"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(args::optional_string(c.args, "open_url", "with"), c.want);
  }
}

// required_string_list needs the key, an array and a string in every slot, while an empty array
// passes. A lone string is refused because a sequence was expected, and a bad element is described
// by its own type.
TEST(CommandArgs, TextListsNeedAnArrayOfTexts) {
  using V = std::vector<std::string>;
  const std::string prefix = "invalid args `paths` for command `reveal_item_in_dir`: ";
  EXPECT_EQ(args::required_string_list(nlohmann::json::parse(R"({"paths":["/a","/b"]})"),
                                       "reveal_item_in_dir", "paths"),
            (V{"/a", "/b"}));
  EXPECT_EQ(args::required_string_list(nlohmann::json::parse(R"({"paths":[]})"),
                                       "reveal_item_in_dir", "paths"),
            V{});
  EXPECT_EQ(args::required_string_list(nlohmann::json::parse(R"({"paths":"/a"})"),
                                       "reveal_item_in_dir", "paths")
                .error(),
            prefix + "invalid type: string \"/a\", expected a sequence");
  EXPECT_EQ(args::required_string_list(nlohmann::json::parse(R"({"paths":["/a",1.5]})"),
                                       "reveal_item_in_dir", "paths")
                .error(),
            prefix + "invalid type: floating point `1.5`, expected a string");
  EXPECT_EQ(
      args::required_string_list(nlohmann::json::parse(R"({})"), "reveal_item_in_dir", "paths")
          .error(),
      prefix + "command reveal_item_in_dir missing required key paths");
}

}  // namespace
}  // namespace morva
