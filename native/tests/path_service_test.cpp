/*
 * Tests the POSIX path helpers, the reading of the user-dirs file, directory resolution under the
 * base-directory rules, and the path service's command handling. The lower-level functions are
 * checked against tables of inputs and expected outputs. resolve_directory and run_path_command
 * receive a DirectorySources built by the sources helper, which answers environment lookups and
 * file reads from in-memory values, so each case runs the same way on any machine. The last test
 * drives PathService through the ServicesShell fixture and checks its page script, a reply, a
 * decoding error and a declined command.
 */
#include "services/path_service.hpp"

#include <gtest/gtest.h>

#include <map>

#include "base/posix_path.hpp"
#include "services_fixture.hpp"

namespace morva {
namespace {

using nlohmann::json;
using services::DirectorySources;

TEST(PosixPath, NormalizeResolvesDotsByTextAlone) {
  // Empty input becomes ".", and repeated slashes collapse. A trailing slash is kept on a result
  // other than the root. A ".." that climbs above a relative start is kept ("a/../.." gives ".."),
  // while one above the root is dropped ("/../../a" gives "/a").
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"/", "/"},
      {"//", "/"},
      {"/foo/bar//baz/asdf/quux/..", "/foo/bar/baz/asdf"},
      {"a/./b/../c", "a/c"},
      {"a/b/", "a/b/"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../a/../../b", "../../b"},
      {"/../../a", "/a"},
      {"/a/b/../../..", "/"},
      {"..//x/.", "../x"},
  };
  // Each case is checked on its own, and the input is printed when it fails.
  for (const auto& [in, out] : cases) EXPECT_EQ(posix_path::normalize(in), out) << in;
}

TEST(PosixPath, JoinResolveAndParts) {
  using V = std::vector<std::string>;
  // Join normalizes the concatenated pieces, so the final ".." removes "quux".
  EXPECT_EQ(posix_path::join(V{"/foo", "bar", "baz/asdf", "quux", ".."}), "/foo/bar/baz/asdf");
  // Empty pieces are skipped, and a later absolute piece is appended rather than starting over:
  // "a" plus "/b" gives "a/b".
  EXPECT_EQ(posix_path::join(V{"a", "", "/b"}), "a/b");
  // No pieces, or only empty ones, give ".".
  EXPECT_EQ(posix_path::join(V{}), ".");
  EXPECT_EQ(posix_path::join(V{"", ""}), ".");

  // Resolve starts from the base and drops any trailing slash from the result: "/home/u" + "a" +
  // "../b/" gives "/home/u/b".
  EXPECT_EQ(posix_path::resolve("/home/u", V{"a", "../b/"}), "/home/u/b");
  // Unlike join, an absolute piece discards everything before it, so "/etc" replaces "/home/u/a".
  EXPECT_EQ(posix_path::resolve("/home/u", V{"a", "/etc", "x"}), "/etc/x");
  EXPECT_EQ(posix_path::resolve("/home/u", V{}), "/home/u");
  // A ".." at the root stays at the root.
  EXPECT_EQ(posix_path::resolve("/", V{"..", ".."}), "/");

  struct Case {
    const char* path;
    const char* base;
    const char* dir;
    const char* ext;
  };
  // Trailing slashes are ignored by basename and dirname. extname takes the basename from its last
  // dot, so "archive.tar.gz" gives ".gz". A name that only starts with a dot, or "..", has no
  // extension, and a final dot gives ".".
  const Case cases[] = {
      {"/a/b/c.txt", "c.txt", "/a/b", ".txt"},
      {"/a/b/", "b", "/a", ""},
      {"/a", "a", "/", ""},
      {"/", "", "/", ""},
      {"a", "a", ".", ""},
      {"", "", ".", ""},
      {"a//b//", "b", "a", ""},
      {".bashrc", ".bashrc", ".", ""},
      {"x/archive.tar.gz", "archive.tar.gz", "x", ".gz"},
      {"name.", "name.", ".", "."},
      {"..", "..", ".", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix_path::basename(c.path), c.base) << c.path;
    EXPECT_EQ(posix_path::dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(posix_path::extname(c.path), c.ext) << c.path;
  }
  // The suffix is removed only when it matches the end and something would remain; "htm" does not
  // match the end of "page.html", so nothing is removed.
  EXPECT_EQ(posix_path::basename("/a/page.html", ".html"), "page");
  EXPECT_EQ(posix_path::basename("/a/.html", ".html"), ".html");  // nothing would be left
  EXPECT_EQ(posix_path::basename("/a/page.html", "htm"), "page.html");
  EXPECT_TRUE(posix_path::is_absolute("/x"));
  EXPECT_FALSE(posix_path::is_absolute("x/y"));
  // An empty path is not absolute.
  EXPECT_FALSE(posix_path::is_absolute(""));
}

TEST(UserDirs, FileEntriesAreReadAsTheShellWould) {
  // Covers a comment line, leading spaces, a trailing slash, an escaped quote, a repeated key, a
  // bare $HOME, a relative value and a missing closing quote.
  const std::string file = R"(# written by xdg-user-dirs-update
XDG_DESKTOP_DIR="$HOME/Schreibtisch"
XDG_DOWNLOAD_DIR="$HOME/Down loads/"
XDG_MUSIC_DIR="/srv/music"
XDG_PICTURES_DIR="Pictures"
  XDG_VIDEOS_DIR="$HOME/Vid\"eos"
XDG_TEMPLATES_DIR="$HOME/a"
XDG_TEMPLATES_DIR="$HOME/b"
XDG_PUBLICSHARE_DIR="$HOME"
XDG_DOCUMENTS_DIR="$HOME/unterminated
)";
  // "DESK" is only the start of a key, so it finds nothing; the entry with no closing quote also
  // gives nothing.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"DESKTOP", "/home/u/Schreibtisch"},
      {"DOWNLOAD", "/home/u/Down loads"},
      {"MUSIC", "/srv/music"},
      {"PICTURES", std::nullopt},  // neither $HOME-relative nor absolute
      {"VIDEOS", "/home/u/Vid\"eos"},
      {"TEMPLATES", "/home/u/b"},  // the later line wins
      {"PUBLICSHARE", "/home/u"},
      {"DOCUMENTS", std::nullopt},
      {"DESK", std::nullopt},
  };
  for (const auto& [name, want] : cases) {
    // The third argument stands in for $HOME, so "$HOME/Schreibtisch" expands to
    // "/home/u/Schreibtisch".
    EXPECT_EQ(services::user_dir_from_file(file, name, "/home/u"), want) << name;
  }
}

// Builds directory sources that read only the given values, so each case is deterministic;
// fallback_home is the home used when HOME is missing or not absolute.
DirectorySources sources(std::map<std::string, std::string> env,
                         std::optional<std::string> user_dirs = std::nullopt) {
  DirectorySources s;
  // The map is captured by copy, so the lambda keeps working after this function returns.
  s.env = [env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  s.fallback_home = "/home/fromdb";
  // Answers only the two user-dirs locations these tests can reach, one under HOME's config folder
  // and one under XDG_CONFIG_HOME "/cfg"; any other path reads as absent.
  s.read_file = [user_dirs](const std::string& path) -> std::optional<std::string> {
    if (path != "/home/u/.config/user-dirs.dirs" && path != "/cfg/user-dirs.dirs") return {};
    return user_dirs;
  };
  s.app_identifier = "app.morva.desktop";
  return s;
}

TEST(ResolveDirectory, FollowsTheBaseDirectoryRulesAndTheirDefaults) {
  const auto unset = sources({{"HOME", "/home/u"}});
  // HOME and XDG_CACHE_HOME end in a slash here, and the expected results below show that slash is
  // removed; the user-dirs entry moves the download folder to "$HOME/Dl".
  const auto set = sources({{"HOME", "/home/u/"},
                            {"XDG_DATA_HOME", "/d"},
                            {"XDG_CONFIG_HOME", "/cfg"},
                            {"XDG_CACHE_HOME", "/c/"},
                            {"XDG_STATE_HOME", "/s"},
                            {"XDG_RUNTIME_DIR", "/run/user/1"},
                            {"TMPDIR", "/var/tmp"}},
                           "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n");
  // Relative values are not valid and count as unset.
  const auto relative = sources(
      {{"HOME", "home"}, {"XDG_DATA_HOME", "d"}, {"XDG_RUNTIME_DIR", "run"}, {"TMPDIR", "tmp"}});
  struct Case {
    const char* name;
    // Each case holds the expected result for each of the three sources: unset, set and relative.
    std::expected<std::string, std::string> unset, set, relative;
  };
  // The runtime folder has no default, so without an absolute XDG_RUNTIME_DIR the result is this
  // error.
  const auto none =
      std::unexpected(std::string("the runtime folder is unknown: XDG_RUNTIME_DIR is not set"));
  // The app folders append the identifier to the base folder, and appLog adds "logs" under the
  // state folder. With relative values, HOME falls back to fallback_home and XDG_DATA_HOME to
  // "~/.local/share" under it; temp falls back to "/tmp".
  const Case cases[] = {
      {"appData", "/home/u/.local/share/app.morva.desktop", "/d/app.morva.desktop",
       "/home/fromdb/.local/share/app.morva.desktop"},
      {"appLocalData", "/home/u/.local/share/app.morva.desktop", "/d/app.morva.desktop",
       "/home/fromdb/.local/share/app.morva.desktop"},
      {"appConfig", "/home/u/.config/app.morva.desktop", "/cfg/app.morva.desktop",
       "/home/fromdb/.config/app.morva.desktop"},
      {"appCache", "/home/u/.cache/app.morva.desktop", "/c/app.morva.desktop",
       "/home/fromdb/.cache/app.morva.desktop"},
      {"appLog", "/home/u/.local/state/app.morva.desktop/logs", "/s/app.morva.desktop/logs",
       "/home/fromdb/.local/state/app.morva.desktop/logs"},
      {"data", "/home/u/.local/share", "/d", "/home/fromdb/.local/share"},
      {"config", "/home/u/.config", "/cfg", "/home/fromdb/.config"},
      {"cache", "/home/u/.cache", "/c", "/home/fromdb/.cache"},
      {"font", "/home/u/.local/share/fonts", "/d/fonts", "/home/fromdb/.local/share/fonts"},
      {"home", "/home/u", "/home/u", "/home/fromdb"},
      {"download", "/home/u/Downloads", "/home/u/Dl", "/home/fromdb/Downloads"},
      {"desktop", "/home/u/Desktop", "/home/u/Desktop", "/home/fromdb/Desktop"},
      {"public", "/home/u/Public", "/home/u/Public", "/home/fromdb/Public"},
      {"executable", "/home/u/.local/bin", "/home/u/.local/bin", "/home/fromdb/.local/bin"},
      {"temp", "/tmp", "/var/tmp", "/tmp"},
      {"runtime", none, "/run/user/1", none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(services::resolve_directory(c.name, unset), c.unset) << c.name;
    EXPECT_EQ(services::resolve_directory(c.name, set), c.set) << c.name;
    EXPECT_EQ(services::resolve_directory(c.name, relative), c.relative) << c.name;
  }
  // The resource directory is refused whatever the environment holds.
  EXPECT_EQ(services::resolve_directory("resource", unset),
            std::unexpected(std::string(
                "Morva keeps its resources inside the program; there is no resource directory")));
  // Names are case-sensitive: "appdata" is refused, and the message lists the valid names.
  auto unknown = services::resolve_directory("appdata", unset);
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(
      unknown.error().starts_with("unknown directory `appdata`; expected one of: appData, "))
      << unknown.error();
}

TEST(ResolveDirectory, APathUnderTheFolderMayNotLeaveIt) {
  // The path is normalized before the check, so "a/../b" stays inside. A ".." that ends above the
  // folder is refused even when an earlier part went deeper, and absolute paths are refused with
  // their own message.
  const std::pair<const char*, std::expected<std::string, std::string>> cases[] = {
      {"logs/today.txt", "/d/x/logs/today.txt"},
      {"a/../b", "/d/x/b"},
      {"./", "/d/x"},
      {"..", std::unexpected("the path `..` leads out of the directory")},
      {"a/../../etc", std::unexpected("the path `a/../../etc` leads out of the directory")},
      {"/etc/passwd",
       std::unexpected("the path `/etc/passwd` is absolute; give one relative to the directory")},
  };
  for (const auto& [path, want] : cases)
    EXPECT_EQ(services::join_under("/d/x", path), want) << path;
}

TEST(PathService, CommandsDecodeTheirArgumentsAndAnswer) {
  services::PathContext context{"/work", sources({{"HOME", "/home/u"}})};
  // Every call resolves relative paths against "/work", with HOME set to "/home/u".
  const auto run = [&](std::string_view command, Arguments args) {
    return services::run_path_command(command, args, context);
  };
  struct Case {
    const char* command;
    json args;
    std::expected<json, std::string> want;
  };
  // Decoding failures come back as error texts inside a handled result, naming the argument, the
  // command and the reason; a null "ext" counts as no suffix.
  const Case cases[] = {
      {"join", {{"paths", {"a", "b/../c"}}}, "a/c"},
      {"resolve", {{"paths", {"x", ".."}}}, "/work"},
      {"normalize", {{"path", "/a//b/./c/.."}}, "/a/b"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, "b"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}, "b.txt"},
      {"dirname", {{"path", "/a/b.txt"}}, "/a"},
      {"extname", {{"path", "/a/b.txt"}}, ".txt"},
      {"is_absolute", {{"path", "/a"}}, true},
      {"resolve_directory", {{"directory", "appConfig"}}, "/home/u/.config/app.morva.desktop"},
      {"resolve_directory",
       {{"directory", "appData"}, {"path", "db/main.sqlite"}},
       "/home/u/.local/share/app.morva.desktop/db/main.sqlite"},
      {"resolve_directory",
       {{"directory", "home"}, {"path", "../other"}},
       std::unexpected("the path `../other` leads out of the directory")},
      {"join",
       {{"paths", "a"}},
       std::unexpected("invalid args `paths` for command `join`: invalid type: string \"a\", "
                       "expected a sequence")},
      {"join",
       {{"paths", {"a", 1}}},
       std::unexpected("invalid args `paths` for command `join`: invalid type: integer `1`, "
                       "expected a string")},
      {"normalize", json::object(),
       std::unexpected("invalid args `path` for command `normalize`: command normalize missing "
                       "required key path")},
      {"resolve_directory",
       {{"directory", 3}},
       std::unexpected("invalid args `directory` for command `resolve_directory`: invalid type: "
                       "integer `3`, expected a string")},
  };
  // The outer result only says whether the command was recognized; the inner value or error text
  // is what is compared with want.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto got = run(c.command, c.args);
    EXPECT_TRUE(got.has_value()) << c.command;
    if (!got) continue;
    EXPECT_EQ(*got, c.want) << c.command << " " << c.args.dump();
  }
  // "home_dir" and "sep" are not among the path commands.
  EXPECT_FALSE(run("home_dir", json::object()).has_value());
  EXPECT_FALSE(run("sep", json::object()).has_value());
}

TEST(PathService, PublishesTheSeparatorsToPagesAndAnswersThroughTheReply) {
  testing::ServicesShell shell;
  services::PathService service(shell);
  // The page script publishes the separators under the plugins member of the window's internals
  // object, so pages can read them without making a call.
  const std::string script = service.page_script();
  EXPECT_NE(script.find("sep: \"/\", delimiter: \":\""), std::string::npos) << script;
  EXPECT_NE(script.find("window[\"__MORVA_INTERNALS__\"].plugins"), std::string::npos);

  auto joined = testing::run(service, "join", json{{"paths", {"/a", "b"}}});
  EXPECT_EQ(joined.value(), "/a/b");
  // A bytes payload has no keys, so decoding "path" fails and the failure is sent back through the
  // reply.
  auto failed = testing::run(service, "dirname", Bytes{1, 2});
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "invalid args `path` for command `dirname`: command dirname expected a value for key "
            "path but the IPC call used a bytes payload");
  // A name that only starts like a command is declined: handle reports kNo, and the call gets no
  // answer.
  testing::ServiceCall declined("resolve_directory_x", json::object());
  EXPECT_EQ(service.handle(declined.call), Handled::kNo);
  EXPECT_FALSE(declined.answered());
}

}  // namespace
}  // namespace morva
