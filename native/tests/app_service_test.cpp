/*
 * Drives AppService through the shared services fixture. The tests cover the fixed facts it
 * answers about the application, the commands it leaves unhandled, how a channel argument is read,
 * and how listeners are kept per page and per event. run sends one command as if from a page and
 * returns its result. The page is "main" unless another is named, as the listener entries show.
 */
#include "services/app_service.hpp"

#include <gtest/gtest.h>

#include "services_fixture.hpp"

namespace morva {
namespace {

using nlohmann::json;
using services::AppService;
using testing::run;

TEST(AppService, AnswersWhoTheApplicationIs) {
  testing::ServicesShell shell;
  AppService service(shell);
  // Each command is sent with empty arguments and must answer exactly this JSON value.
  const std::pair<const char*, json> cases[] = {
      {"name", "Morva"},
      {"version", "0.1.0"},
      {"identifier", shell.manifest().settings.app_identifier},
      {"bundle_type", "app"},
      {"morva_version", "0.1.0"},
      {"supports_multiple_windows", true},
  };
  for (const auto& [command, want] : cases) {
    auto call = run(service, command, json::object());
    EXPECT_TRUE(call.ok()) << command;
    EXPECT_EQ(call.value(), want) << command;
  }
  // Checked on its own, so the identifier case above cannot pass by comparing two empty strings.
  EXPECT_FALSE(shell.manifest().settings.app_identifier.empty());
  // What the permission table does not grant is not the service's to do here.
  for (const char* command : {"app_hide", "app_show", "default_window_icon", "set_app_theme",
                              "fetch_data_store_identifiers", "remove_data_store",
                              "set_dock_visibility", "tauri_version", ""}) {
    // A bare ServiceCall is used so the test can see that an unhandled command gets no answer at
    // all, not even an error.
    testing::ServiceCall call(command, json::object());
    EXPECT_EQ(service.handle(call.call), Handled::kNo) << command;
    EXPECT_FALSE(call.answered());
  }
}

TEST(AppService, ChannelIdsAreReadFromTheirArgumentForm) {
  // Failures compare only whether there is a value, so their empty error strings stand for any
  // message. 4294967295 is the largest id that reads, one more is refused, and so are a missing or
  // trailing-letter id, a number without the prefix and a JSON integer.
  const std::pair<json, std::expected<std::uint32_t, std::string>> cases[] = {
      {"__CHANNEL__:42", 42u},
      {"__CHANNEL__:4294967295", 4294967295u},
      {"__CHANNEL__:4294967296", std::unexpected("")},
      {"__CHANNEL__:", std::unexpected("")},
      {"__CHANNEL__:1x", std::unexpected("")},
      {"42", std::unexpected("")},
      {42, std::unexpected("")},
  };
  for (const auto& [value, want] : cases) {
    auto got = services::channel_id(value);
    EXPECT_EQ(got.has_value(), want.has_value()) << value.dump();
    if (got && want) {
      EXPECT_EQ(*got, *want);
    }
  }
  // The exact error text is pinned here once, for a JSON integer.
  EXPECT_EQ(services::channel_id(7).error(),
            "invalid type: integer `7`, expected a channel (\"__CHANNEL__:\" and its id)");
}

TEST(AppService, KeepsPageChannelsPerEventUntilRemovedOrTheirPageGoes) {
  testing::ServicesShell shell;
  shell.open_page("other");
  AppService service(shell);
  using Entry = services::AppListeners::Entry;

  EXPECT_TRUE(
      run(service, "register_listener", json{{"event", "deep-link"}, {"handler", "__CHANNEL__:5"}})
          .ok());
  EXPECT_TRUE(run(service, "register_listener",
                  json{{"event", "deep-link"}, {"handler", "__CHANNEL__:6"}}, "other")
                  .ok());
  // Entries pair a page name with a channel id, so the same event holds one channel from each
  // page.
  EXPECT_EQ(service.listeners().of("deep-link"), (std::set<Entry>{{"main", 5}, {"other", 6}}));

  // A handler that is not a channel string fails, and the error names both the argument and the
  // command.
  auto bad = run(service, "register_listener", json{{"event", "x"}, {"handler", 5}});
  EXPECT_EQ(bad.error(),
            "invalid args `handler` for command `register_listener`: invalid type: integer `5`, "
            "expected a channel (\"__CHANNEL__:\" and its id)");

  // Another page's channel is not this page's to remove.
  auto foreign = run(service, "remove_listener", json{{"event", "deep-link"}, {"channelId", 6}});
  EXPECT_EQ(foreign.error(), "no listener for event `deep-link` with channel id 6");
  EXPECT_TRUE(
      run(service, "remove_listener", json{{"event", "deep-link"}, {"channelId", 6}}, "other")
          .ok());
  EXPECT_EQ(service.listeners().of("deep-link"), (std::set<Entry>{{"main", 5}}));

  // A page load in main drops main's channels. Other's channel was removed above, so nothing is
  // left for the event.
  service.on_event(event::PageLoaded{"main", "morva://localhost/"});
  EXPECT_TRUE(service.listeners().of("deep-link").empty());
}

}  // namespace
}  // namespace morva
