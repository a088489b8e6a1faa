/*
 * Tests how JSON values from a permission scope become opener scope entries.
 * AppCondition::from_json turns the optional app key into a condition that is tested against the
 * application a call asks for. OpenScopeEntry::convert builds a URL or path entry, compiling its
 * pattern and expanding a leading variable, or returns an error text.
 */
#include "manifest/open_scope.hpp"

#include <gtest/gtest.h>

namespace morva {
namespace {

using nlohmann::json;

TEST(AppCondition, HoldsForTheApplicationsItsValueNames) {
  struct Case {
    json app;  // discarded: the key is absent
    std::optional<std::string> with;
    bool holds;
  };
  // An absent key or null holds only when no application is asked for. true holds for any name and
  // for none, and false never holds. A text holds only for exactly that name, case and spacing
  // included, so an empty text matches an empty name but not none.
  const Case cases[] = {
      {json(json::value_t::discarded), std::nullopt, true},
      {json(json::value_t::discarded), "firefox", false},
      {nullptr, std::nullopt, true},
      {nullptr, "firefox", false},
      {true, std::nullopt, true},
      {true, "firefox", true},
      {false, std::nullopt, false},
      {false, "firefox", false},
      {"firefox", "firefox", true},
      {"firefox", "Firefox", false},
      {"firefox", "firefox ", false},
      {"firefox", std::nullopt, false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    // The discarded value marks an absent key and reaches from_json as a null pointer.
    const json* value = c.app.is_discarded() ? nullptr : &c.app;
    SCOPED_TRACE(value ? c.app.dump() : "absent");
    auto condition = AppCondition::from_json(value);
    EXPECT_TRUE(condition) << c.app.dump();
    if (!condition) continue;
    EXPECT_EQ(condition->holds(c.with), c.holds)
        << "app " << (value ? c.app.dump() : "absent") << ", with " << c.with.value_or("(none)");
  }
}

TEST(AppCondition, RefusesValuesThatAreNeitherBooleanNorText) {
  // Numbers, arrays and objects are refused even when they hold a text.
  for (const json& value : {json(1), json::array({"a"}), json::object({{"name", "a"}})}) {
    EXPECT_FALSE(AppCondition::from_json(&value)) << value.dump();
  }
}

TEST(OpenScopeEntry, ConvertsUrlAndPathEntries) {
  auto url = OpenScopeEntry::convert({{"url", "https://*"}});
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->kind, OpenScopeEntry::Kind::kUrl);
  ASSERT_TRUE(url->url);
  EXPECT_TRUE(url->url->matches("https://a/b"));
  // With no app key, the entry's condition equals no_app(), which differs from any().
  EXPECT_EQ(url->app, AppCondition::no_app());

  auto with_app = OpenScopeEntry::convert({{"url", "mailto:*"}, {"app", "mutt"}});
  ASSERT_TRUE(with_app);
  EXPECT_EQ(with_app->app, AppCondition::named("mutt"));

  auto path = OpenScopeEntry::convert({{"path", "/srv/files/**"}, {"app", true}});
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path->kind, OpenScopeEntry::Kind::kPath);
  EXPECT_EQ(path->path, "/srv/files/**");
  EXPECT_EQ(path->app, AppCondition::any());

  // $TEMP is expected to expand to /tmp. $HOME's value is not fixed, so for it only the leading
  // slash of an absolute path is checked.
  auto temp = OpenScopeEntry::convert({{"path", "$TEMP/x/*"}});
  ASSERT_TRUE(temp) << temp.error();
  EXPECT_EQ(temp->path, "/tmp/x/*");
  auto home = OpenScopeEntry::convert({{"path", "$HOME"}});
  ASSERT_TRUE(home) << home.error();
  ASSERT_TRUE(home->path);
  EXPECT_EQ(home->path->front(), '/');
}

TEST(OpenScopeEntry, RefusesWhatIsNeitherKindOrDoesNotCompile) {
  const json cases[] = {
      "https://*",                         // not a map
      json::object(),                      // neither key
      {{"url", 5}},                        // not a text
      {{"path", nullptr}},                 //
      {{"href", "https://*"}},             // another key
      {{"url", "https://***"}},            // three stars
      {{"url", "https://a**/"}},           // "**" inside a component
      {{"url", "https://[a-"}},            // unclosed set
      {{"path", "/srv/[x"}},               //
      {{"path", "$NOWHERE/x"}},            // a variable that does not exist
      {{"url", "https://*"}, {"app", 1}},  // a bad condition
  };
  for (const auto& value : cases) {
    auto entry = OpenScopeEntry::convert(value);
    EXPECT_FALSE(entry) << value.dump();
    if (!entry) {
      // Every refusal carries a non-empty message.
      EXPECT_FALSE(entry.error().empty());
    }
  }
}

}  // namespace
}  // namespace morva
