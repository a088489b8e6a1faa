/*
 * Tests CommandRouter from page call to reply. Each call is gated by a PermissionTable on its
 * origin and window label. Program commands such as greet run directly, and "plugin:" commands are
 * split into a service and a command part and handed to the registered service. The fixture builds
 * a router over Morva's own table, and route() checks that each call gets exactly one reply.
 * use_table rebuilds the router over a hand-made table. split_command and classify_origin are
 * tested on their own at the end.
 */
#include <gtest/gtest.h>

#include "app/channel_data.hpp"
#include "base/names.hpp"
#include "commands/command_router.hpp"
#include "commands/greet.hpp"

namespace morva {

// Readable failure messages for replies.
static void PrintTo(const Reply& r, std::ostream* os) {
  // Names are picked by the kind's integer value, so they assume the enum order json, bytes,
  // error.
  static const char* const kKinds[] = {"json", "bytes", "error"};
  *os << kKinds[static_cast<int>(r.kind)] << " " << r.json;
}

namespace {

// A service that records what reached it and answers with the command part it was given.
class RecordingService final : public Service {
 public:
  // One entry per call that reached the service: the command part after the service name, and the
  // grants the router selected.
  struct Seen {
    std::string command;
    std::vector<CommandGrant> grants;
  };
  RecordingService(std::string name, std::vector<Seen>* seen, Handled answer = Handled::kYes)
      : name_(std::move(name)), seen_(seen), answer_(answer) {}
  std::string_view name() const override { return name_; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }
  // Records before answering, so declined calls are seen too. With any answer other than kYes it
  // sends no reply itself.
  Handled handle(PageCall& call) override {
    seen_->push_back({call.command, call.grants});
    if (answer_ == Handled::kYes) call.reply->ok(name_ + " ran " + call.command);
    return answer_;
  }

 private:
  std::string name_;
  std::vector<Seen>* seen_;
  Handled answer_;
};

constexpr const char* kLocalPage = "morva://localhost";
constexpr const char* kRemotePage = "https://morva.app";

class Router : public ::testing::Test {
 protected:
  void SetUp() override {
    auto table = make_permission_table();
    ASSERT_TRUE(table) << table.error();
    use_table(std::make_shared<PermissionTable>(std::move(*table)));
    // The services Morva registers, minus tray, with opener and the channel service recording
    // and the others declining every command, as the built-ins do until they are written.
    services_.add(std::make_unique<RecordingService>("opener", &seen_));
    // Tray is not registered, so its commands end in "plugin tray not found" rather than a
    // decline.
    for (const char* name :
         {"app", "event", "image", "menu", "path", "resources", "webview", "window"}) {
      services_.add(std::make_unique<DecliningService>(name));
    }
    services_.add(
        std::make_unique<RecordingService>(std::string(names::kChannelServiceName), &seen_));
  }

  // The router takes its table at construction, so changing tables means a new router over the
  // same services_ and program commands.
  void use_table(std::shared_ptr<PermissionTable> table) {
    router_ = std::make_unique<CommandRouter>(std::move(table), services_, program_commands);
  }

  // Routes one call and returns its one reply.
  Reply route(std::string command, const char* url, nlohmann::json args = nlohmann::json::object(),
              std::string window = "main", bool user_choice = false) {
    // Counting replies checks that the router answers each call exactly once, whether it runs,
    // refuses or fails.
    int replies = 0;
    Reply reply;
    PageCall call;
    call.command = std::move(command);
    call.arguments = std::move(args);
    call.window_label = window;
    call.webview_label = window;
    call.url = url;
    // The callback captures locals by reference, so it is only valid while route runs. The
    // deferring test builds its own call instead.
    call.reply = std::make_shared<ReplyChannel>([&](Reply r) {
      ++replies;
      reply = std::move(r);
    });
    // user_choice sends the call down route_user_choice, the path for what the user picked for a
    // page.
    if (user_choice) {
      router_->route_user_choice(std::move(call));
    } else {
      router_->route(std::move(call));
    }
    EXPECT_EQ(replies, 1);
    return reply;
  }

  ServiceRegistry services_;
  std::vector<RecordingService::Seen> seen_;
  std::unique_ptr<CommandRouter> router_;
};

// Reply text is JSON, so a string is dumped with quotes: ok("x") holds "\"x\"".
Reply ok(const std::string& text) { return {Reply::Kind::kJson, nlohmann::json(text).dump(), {}}; }
Reply error(const std::string& text) {
  return {Reply::Kind::kError, nlohmann::json(text).dump(), {}};
}
// The refusal for a command the table does not grant, quoting the full command text as sent.
std::string acl(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

const nlohmann::json kAda = {{"name", "Ada"}};
const std::string kGreeting = "Hello, Ada! You've been greeted from C++!";
const std::string kFetch(names::kFetchChannelDataCommand);

TEST_F(Router, AnswersEveryCallFromALocalPageOfWindowMain) {
  // Program commands match only exactly, by case and spacing. Text starting exactly with "plugin:"
  // is checked against the table as a whole string. A granted call then goes to its service: a
  // decline becomes "Command <part> not found", and an unregistered service becomes "plugin <name>
  // not found".
  const std::pair<std::string, Reply> cases[] = {
      {"greet", ok(kGreeting)},
      {"Greet", error("Command Greet not found")},
      {"greet ", error("Command greet  not found")},
      {"nope", error("Command nope not found")},
      {"", error("Command  not found")},
      // Shorter than "plugin:", or not exactly it: program commands.
      {"plugin", error("Command plugin not found")},
      {"plug", error("Command plug not found")},
      {"PLUGIN:opener|open_url", error("Command PLUGIN:opener|open_url not found")},
      // Service commands the table does not grant, with the full text in the refusal.
      {"plugin:", error(acl("plugin:"))},
      {"plugin:opener", error(acl("plugin:opener"))},
      {"plugin:opener|", error(acl("plugin:opener|"))},
      {"plugin:opener|open_url|extra", error(acl("plugin:opener|open_url|extra"))},
      {"plugin:opener|open_path", error(acl("plugin:opener|open_path"))},
      {"plugin:opener|Open_url", error(acl("plugin:opener|Open_url"))},
      {"plugin:window|close", error(acl("plugin:window|close"))},
      {"plugin:window|no_such_command", error(acl("plugin:window|no_such_command"))},
      {kFetch + "|x", error(acl(kFetch + "|x"))},
      // Granted: the service answers, declines, or is not registered.
      {"plugin:opener|open_url", ok("opener ran open_url")},
      {"plugin:opener|reveal_item_in_dir", ok("opener ran reveal_item_in_dir")},
      {"plugin:window|title", error("Command title not found")},
      {"plugin:tray|new", error("plugin tray not found")},
      {kFetch, ok(std::string(names::kChannelServiceName) + " ran fetch")},
  };
  for (const auto& [command, reply] : cases) {
    EXPECT_EQ(route(command, kLocalPage, kAda), reply) << command;
  }
}

TEST_F(Router, RefusesEveryCallFromARemotePageButTheChannelData) {
  for (const char* command : {"greet", "Greet", "nope", "plug", "plugin:opener",
                              "plugin:opener|open_url", "plugin:opener|open_path",
                              "plugin:window|close", "plugin:window|title", "plugin:tray|new"}) {
    // A remote page is refused everything with the ACL text, even program commands and unknown
    // names that a local page gets "not found" for.
    EXPECT_EQ(route(command, kRemotePage, kAda), error(acl(command))) << command;
  }
  // The channel data command is the one exception, here sent with no arguments at all.
  EXPECT_EQ(route(kFetch, kRemotePage), ok(std::string(names::kChannelServiceName) + " ran fetch"));
  // Only the channel service ever ran.
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].command, "fetch");
}

TEST_F(Router, OtherLocalWindowsReachOnlyTheProgramCommands) {
  // Program commands still run for a window other than main, while service commands, even for
  // unregistered services, are refused there.
  EXPECT_EQ(route("greet", kLocalPage, kAda, "settings"), ok(kGreeting));
  EXPECT_EQ(route("nope", kLocalPage, kAda, "settings"), error("Command nope not found"));
  EXPECT_EQ(route("plugin:opener|open_url", kLocalPage, kAda, "settings"),
            error(acl("plugin:opener|open_url")));
  EXPECT_EQ(route("plugin:tray|new", kLocalPage, kAda, "settings"), error(acl("plugin:tray|new")));
  EXPECT_TRUE(seen_.empty());
}

TEST_F(Router, GreetDecodingFailuresReachThePage) {
  // Argument decoding errors from greet come back to the page as error replies, both for a missing
  // key and for a wrong type.
  EXPECT_EQ(route("greet", kLocalPage, nlohmann::json::object()),
            error("invalid args `name` for command `greet`: command greet missing required key "
                  "name"));
  EXPECT_EQ(route("greet", kLocalPage, {{"name", 5}}),
            error("invalid args `name` for command `greet`: invalid type: integer `5`, expected "
                  "a borrowed string"));
}

TEST_F(Router, AServiceGetsTheCommandPartAndTheSelectedGrants) {
  // A URL with a path is still local. Exactly one grant is selected, with a local origin and the
  // window pattern "main".
  route("plugin:opener|open_url", "morva://localhost/index.html", {{"url", "https://x.org/"}});
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].command, "open_url");
  ASSERT_EQ(seen_[0].grants.size(), 1u);
  EXPECT_TRUE(seen_[0].grants[0].origin.is_local());
  EXPECT_EQ(seen_[0].grants[0].window_patterns[0].pattern(), "main");
}

TEST_F(Router, ExtraPiecesAfterTheCommandPartAreIgnored) {
  // Morva's table grants no such text, so a table of its own lets it through the gate.
  PermissionTable::GrantMap allow;
  allow["plugin:opener|open_url|extra|more"] = {
      {GrantOrigin::local(), {*Glob::parse("main")}, {}, std::nullopt}};
  // The last argument is false here, so program commands need no grant; the next test sets it to
  // true.
  use_table(std::make_shared<PermissionTable>(std::move(allow), PermissionTable::GrantMap{},
                                              PermissionTable::CommandScopes{},
                                              PermissionTable::NamespaceScopes{}, false));
  EXPECT_EQ(route("plugin:opener|open_url|extra|more", kLocalPage), ok("opener ran open_url"));
}

TEST_F(Router, ProgramCommandsNeedAGrantWhenTheAppHasItsOwnPermissions) {
  PermissionTable::GrantMap allow;
  allow["greet"] = {{GrantOrigin::local(), {*Glob::parse("main")}, {}, std::nullopt}};
  use_table(std::make_shared<PermissionTable>(std::move(allow), PermissionTable::GrantMap{},
                                              PermissionTable::CommandScopes{},
                                              PermissionTable::NamespaceScopes{}, true));
  // With the flag true, greet runs only where granted. An unknown program command now gets the ACL
  // refusal instead of "not found".
  EXPECT_EQ(route("greet", kLocalPage, kAda), ok(kGreeting));
  EXPECT_EQ(route("greet", kLocalPage, kAda, "settings"), error(acl("greet")));
  EXPECT_EQ(route("nope", kLocalPage, kAda), error(acl("nope")));
}

TEST_F(Router, WhatTheUserChoseForAPageNeedsNoGrantButADenyEntryStillRefusesIt) {
  const std::string open_url = "plugin:opener|open_url";
  const auto chosen = [&](const char* page) {
    return route(open_url, page, {{"url", "https://example.com/"}}, "main", true);
  };
  // The page itself is refused; the user's choice for it runs, with the grants its page has.
  EXPECT_EQ(route(open_url, kRemotePage), error(acl(open_url)));
  // The user's choice for the refused remote page runs with no grants, while the same choice for
  // the local page carries that page's grants.
  EXPECT_EQ(chosen(kRemotePage), ok("opener ran open_url"));
  EXPECT_EQ(chosen(kLocalPage), ok("opener ran open_url"));
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_TRUE(seen_[0].grants.empty());
  EXPECT_FALSE(seen_[1].grants.empty());

  PermissionTable::GrantMap deny;
  // A deny entry for the local origin and every window refuses even the remote page's choice. The
  // service is not reached, so seen_ stays at two.
  deny[open_url] = {{GrantOrigin::local(), {*Glob::parse("*")}, {}, std::nullopt}};
  use_table(std::make_shared<PermissionTable>(PermissionTable::GrantMap{}, std::move(deny),
                                              PermissionTable::CommandScopes{},
                                              PermissionTable::NamespaceScopes{}, false));
  EXPECT_EQ(chosen(kRemotePage), error(acl(open_url)));
  EXPECT_EQ(seen_.size(), 2u);
}

TEST_F(Router, AHandlerMayTakeTheCallAwayAndAnswerLater) {
  // Like a service that moves the call into a worker task before returning.
  class Deferring final : public Service {
   public:
    std::string_view name() const override { return "later"; }
    std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }
    Handled handle(PageCall& call) override {
      // Moving the call out takes its reply channel along, so after kYes the router leaves the
      // answer to whoever holds it.
      kept = std::move(call);
      return Handled::kYes;
    }
    PageCall kept;
  };
  auto owned = std::make_unique<Deferring>();
  Deferring* later = owned.get();
  services_.add(std::move(owned));
  PermissionTable::GrantMap allow;
  allow["plugin:later|run"] = {{GrantOrigin::local(), {*Glob::parse("*")}, {}, std::nullopt}};
  use_table(std::make_shared<PermissionTable>(std::move(allow), PermissionTable::GrantMap{},
                                              PermissionTable::CommandScopes{},
                                              PermissionTable::NamespaceScopes{}, false));

  std::optional<Reply> reply;
  PageCall call;
  call.command = "plugin:later|run";
  call.url = kLocalPage;
  call.window_label = "main";
  call.reply = std::make_shared<ReplyChannel>([&](Reply r) { reply = std::move(r); });
  router_->route(std::move(call));
  // Nothing has replied yet when route returns; the answer comes only from the kept channel.
  EXPECT_FALSE(reply);
  ASSERT_NE(later->kept.reply, nullptr);
  EXPECT_EQ(later->kept.command, "run");
  // ok(nullptr) serialises as JSON null.
  later->kept.reply->ok(nullptr);
  EXPECT_EQ(reply, (Reply{Reply::Kind::kJson, "null", {}}));
}

TEST(CommandText, SplitsServiceCommandsAtTheFirstTwoBars) {
  struct Case {
    const char* text;
    std::optional<std::string_view> service;
    std::string_view command;
  };
  // Only an exact "plugin:" prefix splits. The service runs up to the first bar, and the command
  // runs from there to the next bar or the end. A missing part is an empty string, never nullopt,
  // once the prefix is present.
  const Case cases[] = {
      {"greet", std::nullopt, "greet"},
      {"plugin", std::nullopt, "plugin"},
      {"Plugin:opener|open_url", std::nullopt, "Plugin:opener|open_url"},
      {"plugin:", "", ""},
      {"plugin:opener", "opener", ""},
      {"plugin:opener|", "opener", ""},
      {"plugin:|open_url", "", "open_url"},
      {"plugin:opener|open_url", "opener", "open_url"},
      {"plugin:opener|open_url|x|y", "opener", "open_url"},
      {"plugin:opener||x", "opener", ""},
  };
  for (const auto& c : cases) {
    const CommandText split = split_command(c.text);
    EXPECT_EQ(split.service, c.service) << c.text;
    EXPECT_EQ(split.command, c.command) << c.text;
  }
}

// Local means the morva scheme with host localhost, in any case, with any port, path, query or
// fragment.
TEST(Origin, OnlyThePrivateSchemeAndHostAreLocal) {
  for (const char* url : {"morva://localhost", "morva://localhost/", "morva://localhost/index.html",
                          "morva://localhost:8080/a?b#c", "MORVA://LocalHost/"}) {
    EXPECT_EQ(classify_origin(url), Origin::local()) << url;
  }
  // Lookalike hosts, other schemes, missing or extra slashes, spaces and unparsable text are all
  // remote, keeping the URL as given.
  for (const char* url :
       {"https://morva.app", "https://morva.app/chat.html", "http://localhost", "https://localhost",
        "ipc://localhost", "morva://localhost.evil.com", "morva://other/", "morva:localhost",
        "morva:///localhost", "null", "", "not a url", "morva://local host"}) {
    EXPECT_EQ(classify_origin(url), Origin::remote(url)) << url;
  }
}

}  // namespace
}  // namespace morva
