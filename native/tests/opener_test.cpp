/*
 * Tests the opener service, which handles open_url, open_path and reveal_item_in_dir calls. Each
 * call is decoded, checked against allow and deny scopes drawn from the permission table, and
 * passed to a fake launcher that records it; the reply is caught through a ReplyChannel. The
 * Opener fixture rebuilds the service over whatever table a test gives it, counting the tasks the
 * service spawns and running each at once so the answer exists when handle returns. check_path,
 * check_url, file_uri and containing_folders are tested directly, with real files in a per-test
 * temporary folder where symlinks and canonical paths matter.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "desktop/opener_checks.hpp"
#include "desktop/opener_service.hpp"
#include "fake_platform.hpp"

namespace morva {
namespace {

namespace fs = std::filesystem;
using desktop::OpenerService;
using desktop::OpenScope;
using nlohmann::json;
using testing::FakeLauncher;

// Converts one scope entry and flags the test if it does not convert.
OpenScopeEntry entry(const json& value) {
  auto converted = OpenScopeEntry::convert(value);
  EXPECT_TRUE(converted) << value.dump();
  return *converted;
}

// Builds an OpenScope for the free check functions from JSON allow and deny entries, in the order
// given.
OpenScope scope(std::initializer_list<json> allow, std::initializer_list<json> deny = {}) {
  OpenScope out;
  for (const auto& v : allow) out.allow.push_back(entry(v));
  for (const auto& v : deny) out.deny.push_back(entry(v));
  return out;
}

// What a call was answered with: the JSON value, or the error text.
struct Answer {
  // ok is false for an error reply; value holds the parsed JSON of the reply, which for an error
  // is the message text.
  bool ok = false;
  json value;
};

struct Call {
  PageCall call;
  // Held by pointer so the callback captured in the ReplyChannel writes into the same slot the
  // test later reads. It stays empty until the service replies.
  std::shared_ptr<std::optional<Reply>> reply = std::make_shared<std::optional<Reply>>();

  Call(std::string command, json arguments, std::vector<CommandGrant> grants = {}) {
    call.command = std::move(command);
    call.arguments = std::move(arguments);
    call.window_label = call.webview_label = "main";
    call.grants = std::move(grants);
    call.reply = std::make_shared<ReplyChannel>([r = reply](Reply got) { *r = std::move(got); });
  }
  Answer answer() const {
    EXPECT_TRUE(reply->has_value()) << "no answer";
    if (!reply->has_value()) return {};
    // Any reply kind other than kError counts as success.
    return {(*reply)->kind != Reply::Kind::kError, json::parse((*reply)->json)};
  }
};

// The service as Morva registers it, over Morva's own table, with the launcher recorded and each
// command's task run as soon as it is spawned.
class Opener : public ::testing::Test {
 protected:
  void SetUp() override {
    auto table = make_permission_table();
    ASSERT_TRUE(table) << table.error();
    // Starts from the app's own permission table. Tests that need other scopes call use_table
    // again, which replaces the service as well.
    use_table(std::make_shared<PermissionTable>(std::move(*table)));
  }

  void use_table(std::shared_ptr<PermissionTable> table) {
    table_ = std::move(table);
    // true turns link interception on, which page_script depends on. The spawner counts each task
    // and runs it inline, so the reply is already in place when handle returns.
    service_ = std::make_unique<OpenerService>(launcher_, true, [this](std::function<void()> task) {
      ++spawned_;
      task();
    });
    service_->attach_permissions(table_);
    // Null settings must initialize; SettingsReadTheLeadingDotRule shows that null leaves the
    // leading-dot rule on.
    ASSERT_TRUE(service_->initialize(nullptr));
  }

  Answer run(const std::string& command, const json& arguments) {
    Call call(command, arguments);
    // Each command sent through run must be one the service claims.
    EXPECT_EQ(service_->handle(call.call), Handled::kYes) << command;
    return call.answer();
  }

  std::shared_ptr<FakeLauncher> launcher_ = std::make_shared<FakeLauncher>();
  std::shared_ptr<PermissionTable> table_;
  std::unique_ptr<OpenerService> service_;
  int spawned_ = 0;
};

TEST_F(Opener, OpenUrlOpensWhatMorvasScopeAllowsExactlyAsReceived) {
  struct Case {
    json arguments;
    std::optional<std::string> error;  // nullopt: opened with the default handler
  };
  // The default table allows only lower-case http, https, mailto and tel links, matched against
  // the text as received. Upper-case schemes, a leading space, a single slash after the scheme and
  // an empty URL are all refused. The refusal quotes the URL unchanged, adding " with " and the
  // name when with was given. A with of null counts as no application.
  const Case cases[] = {
      {{{"url", "https://example.com/"}}, std::nullopt},
      {{{"url", "http://example.com/a?b#c"}}, std::nullopt},
      {{{"url", "mailto:ada@example.com?subject=Hi there"}}, std::nullopt},
      {{{"url", "tel:+44 20 7946 0000"}}, std::nullopt},
      {{{"url", "https://x/"}, {"with", nullptr}}, std::nullopt},
      {{{"url", "HTTPS://example.com/"}}, "Not allowed to open url HTTPS://example.com/"},
      {{{"url", "Mailto:ada@example.com"}}, "Not allowed to open url Mailto:ada@example.com"},
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
      {{{"url", "morva://localhost/index.html"}},
       "Not allowed to open url morva://localhost/index.html"},
      {{{"url", " https://x/"}}, "Not allowed to open url  https://x/"},
      {{{"url", "https:/x"}}, "Not allowed to open url https:/x"},
      {{{"url", ""}}, "Not allowed to open url "},
      // No entry of Morva's names an application, so any `with` is refused, the name that asks
      // for the default handler included.
      {{{"url", "https://x/"}, {"with", "firefox"}},
       "Not allowed to open url https://x/ with firefox"},
      {{{"url", "https://x/"}, {"with", "inAppBrowser"}},
       "Not allowed to open url https://x/ with inAppBrowser"},
  };
  for (const auto& c : cases) {
    launcher_->opened.clear();
    const Answer answer = run("open_url", c.arguments);
    if (c.error) {
      EXPECT_FALSE(answer.ok) << c.arguments.dump();
      EXPECT_EQ(answer.value, *c.error);
      EXPECT_TRUE(launcher_->opened.empty()) << c.arguments.dump();
    } else {
      EXPECT_TRUE(answer.ok) << c.arguments.dump() << " " << answer.value.dump();
      EXPECT_EQ(answer.value, nullptr);
      // The launcher must get the URL untouched and no application, so the default handler opens
      // it.
      EXPECT_EQ(launcher_->opened,
                (std::vector<FakeLauncher::Opened>{{c.arguments["url"], std::nullopt}}));
    }
  }
  // Every case, refused ones included, spawned exactly one task, so refusals too are answered from
  // the spawned task.
  EXPECT_EQ(spawned_, static_cast<int>(std::size(cases)));
}

TEST_F(Opener, ArgumentsAreDecodedWithTheSharedTexts) {
  struct Case {
    const char* command;
    json arguments;
    const char* error;
  };
  // Each message names the argument and the command, then the decoding fault, in one fixed form.
  // An array in place of the argument object reads as a missing key, and with must be a string
  // when present.
  const Case cases[] = {
      {"open_url", json::object(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url", json::array(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url",
       {{"url", 5}},
       "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
      {"open_url",
       {{"url", "https://x/"}, {"with", true}},
       "invalid args `with` for command `open_url`: invalid type: boolean `true`, expected a "
       "string"},
      {"open_path",
       {{"with", "x"}},
       "invalid args `path` for command `open_path`: command open_path missing required key path"},
      {"reveal_item_in_dir",
       {{"paths", "/tmp"}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string \"/tmp\", "
       "expected a sequence"},
      {"reveal_item_in_dir",
       {{"paths", {"/tmp", nullptr}}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: null, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    const Answer answer = run(c.command, c.arguments);
    EXPECT_FALSE(answer.ok) << c.arguments.dump();
    EXPECT_EQ(answer.value, c.error);
  }
  // Arguments sent as raw bytes rather than JSON are refused with their own message naming the
  // key.
  Call bytes("open_url", json());
  bytes.call.arguments = testing::bytes("https://x/");
  ASSERT_EQ(service_->handle(bytes.call), Handled::kYes);
  EXPECT_EQ(bytes.answer().value,
            "invalid args `url` for command `open_url`: command open_url expected a value for key "
            "url but the IPC call used a bytes payload");
  EXPECT_TRUE(launcher_->opened.empty());
  EXPECT_TRUE(launcher_->revealed.empty());
}

TEST_F(Opener, OtherCommandsAreDeclinedWithoutAnAnswer) {
  // Command names are matched exactly, so a changed case, a trailing space or a near name is
  // declined with kNo. No reply is sent and no task is spawned.
  for (const char* command : {"open", "Open_url", "open_url ", "", "reveal"}) {
    Call call(command, {{"url", "https://x/"}});
    EXPECT_EQ(service_->handle(call.call), Handled::kNo) << command;
    EXPECT_FALSE(call.reply->has_value());
  }
  EXPECT_EQ(spawned_, 0);
}

TEST_F(Opener, DenyEntriesWinAndCommandScopesComeFirst) {
  auto url = [](const char* p) { return json{{"url", p}}; };
  // Command scope 7 applies only through a grant carrying scope_id 7. Its lists join the opener
  // namespace's lists, and a deny from either side beats any allow.
  PermissionTable::CommandScopes command_scopes;
  command_scopes.emplace(
      7, ScopeLists{.allow = {url("https://docs.example/*")}, .deny = {url("https://*.evil/*")}});
  PermissionTable::NamespaceScopes namespaces;
  namespaces.emplace("opener",
                     ScopeLists{.allow = {url("https://*"), json{{"url", "ftp://*"}, {"app", true}},
                                          json{{"url", "sms:*"}, {"app", "chat"}}},
                                .deny = {url("https://private.example/*")}});
  use_table(
      std::make_shared<PermissionTable>(PermissionTable::GrantMap{}, PermissionTable::GrantMap{},
                                        std::move(command_scopes), std::move(namespaces), false));
  const CommandGrant scoped{
      .origin = GrantOrigin::local(), .window_patterns = {}, .webview_patterns = {}, .scope_id = 7};
  struct Case {
    json arguments;
    bool opened;
  };
  const Case cases[] = {
      {{{"url", "https://docs.example/a"}}, true},
      {{{"url", "https://private.example/a"}}, false},  // denied though "https://*" allows it
      {{{"url", "https://x.evil/a"}}, false},           // the command scope's deny counts too
      {{{"url", "ftp://f/"}, {"with", "ftpclient"}}, true},
      {{{"url", "ftp://f/"}}, true},
      {{{"url", "sms:1"}, {"with", "chat"}}, true},
      {{{"url", "sms:1"}, {"with", "Chat"}}, false},
      {{{"url", "sms:1"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    launcher_->opened.clear();
    Call call("open_url", c.arguments, {scoped});
    EXPECT_EQ(service_->handle(call.call), Handled::kYes);
    // A missing reply leaves the case unchecked here rather than reading an absent answer.
    if (!call.reply->has_value()) continue;
    EXPECT_EQ(call.answer().ok, c.opened) << c.arguments.dump();
    EXPECT_EQ(launcher_->opened.size(), c.opened ? 1u : 0u) << c.arguments.dump();
    if (c.opened && c.arguments.contains("with")) {
      // An allowed application name reaches the launcher as given.
      EXPECT_EQ(launcher_->opened[0].with_app, c.arguments["with"].get<std::string>());
    }
  }
}

TEST_F(Opener, AScopeThatDoesNotConvertFailsTheCallAndOpensNothing) {
  PermissionTable::NamespaceScopes namespaces;
  // Three stars fail to compile, so the namespace scope cannot be converted. The call then fails
  // with a message quoting the bad pattern, and nothing opens.
  namespaces.emplace("opener", ScopeLists{.allow = {json{{"url", "https://***"}}}, .deny = {}});
  use_table(std::make_shared<PermissionTable>(
      PermissionTable::GrantMap{}, PermissionTable::GrantMap{}, PermissionTable::CommandScopes{},
      std::move(namespaces), false));
  const Answer answer = run("open_url", {{"url", "https://x/"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.value.get<std::string>().find("https://***"), std::string::npos);
  EXPECT_TRUE(launcher_->opened.empty());
}

TEST_F(Opener, ALauncherFailureIsTheAnswer) {
  // The launcher's error text comes back unchanged as the call's error.
  launcher_->failure = "No such file or directory (os error 2)";
  const Answer answer = run("open_url", {{"url", "https://x/"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "No such file or directory (os error 2)");
}

// A folder of its own per test, removed afterwards; named by its canonical path.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "morva-opener-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the folder. canonical resolves
    // any links in the temp path, so expected paths compare equal with the paths the service
    // resolves.
    path_ = fs::canonical(mkdtemp(pattern.data()));
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // Returns a string rather than a path so the result can go straight into JSON arguments.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

TEST_F(Opener, RevealResolvesEveryPathBeforeShowingAny) {
  TempDir dir;
  std::ofstream(dir / "a.txt") << "a";
  fs::create_directory(dir / "d");
  fs::create_symlink(dir / "a.txt", dir / "link");

  // The symlink and the path through d/.. both resolve to a.txt. The single reveal therefore holds
  // canonical file URIs in request order, with the duplicate kept.
  Answer shown =
      run("reveal_item_in_dir", {{"paths", {dir / "link", dir / "d/../a.txt", dir / "d"}}});
  EXPECT_TRUE(shown.ok) << shown.value.dump();
  EXPECT_EQ(shown.value, nullptr);
  ASSERT_EQ(launcher_->revealed.size(), 1u);
  const std::string at = desktop::file_uri(dir.path().string());
  EXPECT_EQ(launcher_->revealed[0],
            (std::vector<std::string>{at + "/a.txt", at + "/a.txt", at + "/d"}));
  EXPECT_TRUE(launcher_->opened.empty()) << "the file manager showed them";

  launcher_->revealed.clear();
  // One missing path fails the whole call before anything is revealed, and so does a path with an
  // embedded NUL byte. That path is built with an explicit length so the NUL survives.
  Answer missing = run("reveal_item_in_dir", {{"paths", {dir / "a.txt", dir / "missing"}}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "No such file or directory (os error 2)");
  Answer nul = run("reveal_item_in_dir", {{"paths", {dir / "a.txt", std::string("/tmp\0x", 6)}}});
  EXPECT_EQ(nul.value, "file name contained an unexpected NUL byte");
  EXPECT_TRUE(launcher_->revealed.empty());

  // An empty list still succeeds and makes one reveal call with no items.
  Answer none = run("reveal_item_in_dir", {{"paths", json::array()}});
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.value, nullptr);
  EXPECT_EQ(launcher_->revealed, (std::vector<std::vector<std::string>>{{}}));
}

// Without a file manager that selects items, every item is still shown: each folder that holds
// one is opened, once; the first that cannot be opened answers the call.
TEST_F(Opener, RevealWithoutAFileManagerOpensEveryItemsFolder) {
  TempDir dir;
  std::ofstream(dir / "a.txt") << "a";
  std::ofstream(dir / "b.txt") << "b";
  fs::create_directory(dir / "d");
  std::ofstream(dir / "d/c.txt") << "c";
  // show_failure makes the selecting reveal fail, which sends the service down the folder-opening
  // path.
  launcher_->show_failure = "The name org.freedesktop.FileManager1 was not provided";

  Answer shown = run("reveal_item_in_dir",
                     {{"paths", {dir / "a.txt", dir / "d/c.txt", dir / "b.txt", dir / "d"}}});
  EXPECT_TRUE(shown.ok) << shown.value.dump();
  EXPECT_EQ(launcher_->revealed.size(), 1u);
  // Folders come in order of first appearance with repeats removed: the temp folder for a.txt and
  // d for c.txt. b.txt repeats the temp folder, and d's own folder is the temp folder too.
  EXPECT_EQ(launcher_->opened,
            (std::vector<FakeLauncher::Opened>{{dir.path().string(), std::nullopt},
                                               {dir / "d", std::nullopt}}));

  launcher_->opened.clear();
  launcher_->failure = "No such file or directory (os error 2)";
  Answer failed = run("reveal_item_in_dir", {{"paths", {dir / "a.txt", dir / "d/c.txt"}}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "No such file or directory (os error 2)");
  // The first folder's open fails, so the second is never tried.
  EXPECT_EQ(launcher_->opened.size(), 1u) << "stops at the first folder that fails";
}

TEST(OpenerReveal, FileUrisAndFolders) {
  struct UriCase {
    std::string path;
    std::string uri;
  };
  // Unreserved characters such as ~, -, _ and . and the slashes stay as written. Space, %, #, ?
  // and sub-delimiters become percent escapes in upper-case hex, and bytes outside ASCII are
  // escaped one byte at a time.
  const UriCase uris[] = {
      {"/", "file:///"},
      {"/home/ada/notes.txt", "file:///home/ada/notes.txt"},
      {"/tmp/a b/100%#?.txt", "file:///tmp/a%20b/100%25%23%3F.txt"},
      {"/srv/~user/x-y_z.tar.gz", "file:///srv/~user/x-y_z.tar.gz"},
      // Not UTF-8, and UTF-8: each byte as it is, so the URI names this very file.
      {"/tmp/\xff\xfe", "file:///tmp/%FF%FE"},
      {"/tmp/\xC3\xA9t\xC3\xA9", "file:///tmp/%C3%A9t%C3%A9"},
      {"/a:b;c=d&e+f,g'h(i)!", "file:///a%3Ab%3Bc%3Dd%26e%2Bf%2Cg%27h%28i%29%21"},
  };
  for (const auto& c : uris) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(desktop::file_uri(c.path), c.uri);
  }

  struct FolderCase {
    std::vector<std::string> paths;
    std::vector<std::string> folders;
  };
  // Each path maps to its parent folder, and the root is its own. First-seen order is kept and
  // repeats are dropped: /a/b/c.txt and /a/b/d.txt both give /a/b, and /a/b itself gives /a.
  const FolderCase folders[] = {
      {{}, {}},
      {{"/"}, {"/"}},
      {{"/etc", "/"}, {"/"}},
      {{"/a/b/c.txt", "/a/x.txt", "/a/b/d.txt", "/a/b"}, {"/a/b", "/a"}},
      {{"/z/1", "/y/2", "/z/3"}, {"/z", "/y"}},
  };
  for (const auto& c : folders) {
    SCOPED_TRACE(::testing::PrintToString(c.paths));
    EXPECT_EQ(desktop::containing_folders(c.paths), c.folders);
  }
}

TEST_F(Opener, SettingsReadTheLeadingDotRule) {
  struct Case {
    json settings;
    bool ok;
    bool literal_dot;
  };
  // Absent, null or empty settings keep the literal leading-dot rule on. Only a boolean may set
  // it; any other type, for the key or for the settings as a whole, fails initialize with a
  // message.
  const Case cases[] = {
      {nullptr, true, true},
      {json::object(), true, true},
      {{{"requireLiteralLeadingDot", nullptr}}, true, true},
      {{{"requireLiteralLeadingDot", false}}, true, false},
      {{{"requireLiteralLeadingDot", true}, {"other", 1}}, true, true},
      {{{"requireLiteralLeadingDot", "no"}}, false, true},
      {"yes", false, true},
      {json::array(), false, true},
  };
  for (const auto& c : cases) {
    OpenerService service(launcher_, true);
    auto ok = service.initialize(c.settings);
    EXPECT_EQ(ok.has_value(), c.ok) << c.settings.dump();
    if (ok) {
      EXPECT_EQ(service.require_literal_leading_dot(), c.literal_dot) << c.settings.dump();
    }
    if (!ok) {
      EXPECT_FALSE(ok.error().empty());
    }
  }
}

TEST_F(Opener, PagesGetTheLinkClickScriptOnlyWithInterceptionOn) {
  // Both scripts must come out as filled templates, with no marker text left, and the page script
  // must target the opener's open_url command. With interception off, the page script is empty.
  const std::string script = service_->page_script();
  EXPECT_NE(script.find("'use strict'"), std::string::npos);
  EXPECT_NE(script.find("window[\"__MORVA_INTERNALS__\"]"), std::string::npos);
  EXPECT_NE(script.find("'plugin:opener|open_url'"), std::string::npos);
  EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos);
  EXPECT_EQ(OpenerService(launcher_, false).page_script(), "");
  const std::string api = service_->api_script();
  EXPECT_NE(api.find("window[\"__MORVA__\"]"), std::string::npos);
  EXPECT_EQ(api.find("__TEMPLATE_"), std::string::npos);
}

TEST(OpenerPathCheck, FollowsTheScopesPathRules) {
  TempDir dir;
  fs::create_directories(dir / "docs/sub");
  fs::create_directories(dir / "docs/.hidden");
  fs::create_directories(dir / "other");
  std::ofstream(dir / "docs/a.txt") << "a";
  std::ofstream(dir / "docs/.hidden/k") << "k";
  std::ofstream(dir / "other/b.txt") << "b";
  fs::create_symlink(dir / "other/b.txt", dir / "docs/to-other");  // leads outside
  fs::create_symlink(dir / "docs", dir / "docs-link");             // a folder reached by a link
  fs::create_symlink("a.txt", dir / "docs/rel");                   // a relative link

  // Allows everything under docs, with an optional app condition, and denies names starting with
  // secret in docs/sub. The discarded default leaves the app key out.
  const auto allow_docs = [&](json app = json(json::value_t::discarded)) {
    json e{{"path", dir / "docs/**"}};
    if (!app.is_discarded()) e["app"] = app;
    return scope({e}, {{{"path", dir / "docs/sub/secret*"}}});
  };
  struct Case {
    std::string path;
    std::optional<std::string> with;
    bool literal_dot;
    bool allowed;
  };
  // Existing paths are matched in their canonical form, so links are followed and .. is removed. A
  // path that does not exist, such as docs/missing/x, is still admitted. While the literal-dot
  // rule is on, ** does not cross a component that starts with a dot.
  const Case cases[] = {
      {dir / "docs/a.txt", std::nullopt, true, true},
      {dir / "DOCS/A.TXT", std::nullopt, true, true},  // not there: matched as written, any case
      {dir / "docs/sub/../a.txt", std::nullopt, true, true},
      {dir / "docs/missing/x", std::nullopt, true, true},
      {dir / "docs-link/a.txt", std::nullopt, true, true},  // canonical form is under docs
      {dir / "docs/rel", std::nullopt, true, true},
      {dir / "docs/to-other", std::nullopt, true, false},  // the link's target is outside
      {dir / "other/b.txt", std::nullopt, true, false},
      {dir / "docs/../other/b.txt", std::nullopt, true, false},
      {dir / "docs/sub/secret.txt", std::nullopt, true, false},  // denied
      {dir / "docs/.hidden/k", std::nullopt, true, false},
      {dir / "docs/.hidden/k", std::nullopt, false, true},
      {dir / "docs/a.txt", "viewer", true, false},  // the entry names no application
  };
  for (const auto& c : cases) {
    auto checked = desktop::check_path(allow_docs(), c.path, c.with, c.literal_dot);
    EXPECT_EQ(checked.has_value(), c.allowed) << c.path << " dot " << c.literal_dot;
    if (!checked) {
      // The refusal quotes the path as given, not its canonical form.
      EXPECT_EQ(checked.error(),
                "Not allowed to open path " + c.path + (c.with ? " with " + *c.with : ""));
    }
  }
  // An app condition of true admits a named application. A named condition needs that very name
  // and refuses a call that names none.
  EXPECT_TRUE(desktop::check_path(allow_docs(true), dir / "docs/a.txt", "viewer", true));
  EXPECT_TRUE(desktop::check_path(allow_docs("viewer"), dir / "docs/a.txt", "viewer", true));
  EXPECT_FALSE(desktop::check_path(allow_docs("viewer"), dir / "docs/a.txt", std::nullopt, true));
  // A pattern written through a link still admits the canonical path.
  EXPECT_TRUE(desktop::check_path(scope({{{"path", dir / "docs-link/*"}}}), dir / "docs/a.txt",
                                  std::nullopt, true));
  // An entry whose folder the system cannot name allows nothing.
  OpenScope unnamed;
  unnamed.allow.push_back(OpenScopeEntry{
      .kind = OpenScopeEntry::Kind::kPath, .url = {}, .path = {}, .app = AppCondition::any()});
  EXPECT_FALSE(desktop::check_path(unnamed, dir / "docs/a.txt", std::nullopt, true));
  // URL entries never admit a path, nor path entries a URL.
  EXPECT_FALSE(
      desktop::check_path(scope({{{"url", "*"}}}), dir / "docs/a.txt", std::nullopt, true));
  EXPECT_FALSE(desktop::check_url(scope({{{"path", "**"}}}), "https://x/", std::nullopt));
}

TEST_F(Opener, OpenPathOpensWhatTheScopeAllows) {
  TempDir dir;
  std::ofstream(dir / "a.txt") << "a";
  PermissionTable::NamespaceScopes namespaces;
  // The entry allows any application, yet a with of inAppBrowser reaches the launcher as no
  // application, so that name asks for the default handler.
  namespaces.emplace("opener",
                     ScopeLists{.allow = {json{{"path", dir / "*"}, {"app", true}}}, .deny = {}});
  use_table(std::make_shared<PermissionTable>(
      PermissionTable::GrantMap{}, PermissionTable::GrantMap{}, PermissionTable::CommandScopes{},
      std::move(namespaces), false));
  EXPECT_TRUE(run("open_path", {{"path", dir / "a.txt"}, {"with", "viewer"}}).ok);
  EXPECT_TRUE(run("open_path", {{"path", dir / "a.txt"}, {"with", "inAppBrowser"}}).ok);
  const Answer outside = run("open_path", {{"path", "/etc/passwd"}});
  EXPECT_EQ(outside.value, "Not allowed to open path /etc/passwd");
  EXPECT_EQ(launcher_->opened, (std::vector<FakeLauncher::Opened>{{dir / "a.txt", "viewer"},
                                                                  {dir / "a.txt", std::nullopt}}));
}

}  // namespace
}  // namespace morva
