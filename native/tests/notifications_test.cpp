/*
 * Tests turning a page's notification into what the desktop shows, and the registry that pairs
 * each page notification id with the id the desktop service hands back. desktop_notification is
 * checked on its own for naming, trimming, escaping and cutting text. The registry is driven
 * through show, then shown or failed once the service answers, then clicked, closed_by_desktop or
 * closed_by_page. Several tests pin answers that arrive out of order, such as a page close or a
 * replacement landing before the service has reported its id, and the bound on how many entries
 * the registry keeps.
 */
#include "webview/notifications.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morva::webview {
namespace {

using platform::PageNotification;

// Every expectation on app_name, app_icon and desktop_entry below is checked against these two
// strings, so changing them means changing those expected values too.
const NotificationStyle kStyle{.app_name = "Morva", .app_identifier = "app.morva.desktop"};

// Title and body are fixed; only id, tag and origin vary, because those are what the registry keys
// replacement on. An empty tag is the no-tag case.
PageNotification note(std::uint64_t id, std::string tag = "", std::string origin = "http://chat") {
  return {.id = id, .title = "t", .body = "b", .tag = std::move(tag), .origin = std::move(origin)};
}

TEST(DesktopNotification, ShowsThePagesTextUnderTheAppsName) {
  struct Case {
    const char* what;
    std::string title, body;
    std::string summary, shown_body, markup_body;
  };
  // The title is five characters over the summary limit, so the expected summary is
  // kMaxSummaryChars characters plus an ellipsis. The body is exactly at its limit and must come
  // back unchanged, with no ellipsis.
  const std::string long_title(kMaxSummaryChars + 5, 'x');
  const std::string long_body(kMaxBodyChars, 'y');
  // Control characters such as tab become spaces, while body line breaks survive, normalised from
  // CRLF to LF; in the title a line break becomes a space. The plain body keeps < and & as
  // written, and only the markup body escapes them.
  const Case cases[] = {
      {"as written", "Ada", "Hello there", "Ada", "Hello there", "Hello there"},
      {"trimmed", "  Ada \n", "\n Hi \n\n", "Ada", "Hi", "Hi"},
      {"no title: the app's name", " \t", "Hi", "Morva", "Hi", "Hi"},
      {"a title on one line", "Ada\nLovelace", "", "Ada Lovelace", "", ""},
      {"line breaks kept in the body", "t", "one\r\ntwo", "t", "one\ntwo", "one\ntwo"},
      {"control characters become spaces",
       "a\x01"
       "b",
       "c\x7f"
       "d\te",
       "a b", "c d e", "c d e"},
      {"markup is escaped for services that read it", "<b>", "a<3 & <i>b</i>", "<b>",
       "a<3 & <i>b</i>", "a&lt;3 &amp; &lt;i&gt;b&lt;/i&gt;"},
      {"ill-formed UTF-8 replaced", "a\xff", "\xc3", "a\uFFFD", "\uFFFD", "\uFFFD"},
      {"a long title cut", long_title, "", std::string(kMaxSummaryChars, 'x') + "\u2026", "", ""},
      {"a body of the most characters kept whole", "t", long_body, "t", long_body, long_body},
  };
  for (const auto& c : cases) {
    // desktop_notification on its own is expected never to set replaces, so every case here checks
    // that it stays 0.
    const auto shown = desktop_notification(
        {.id = 1, .title = c.title, .body = c.body, .tag = "", .origin = "o"}, kStyle);
    EXPECT_EQ(shown.app_name, "Morva") << c.what;
    EXPECT_EQ(shown.app_icon, "app.morva.desktop") << c.what;
    EXPECT_EQ(shown.desktop_entry, "app.morva.desktop") << c.what;
    EXPECT_EQ(shown.replaces, 0u) << c.what;
    EXPECT_EQ(shown.summary, c.summary) << c.what;
    EXPECT_EQ(shown.body, c.shown_body) << c.what;
    EXPECT_EQ(shown.body_markup, c.markup_body) << c.what;
  }
}

TEST(DesktopNotification, CutsAtACharacterNotInsideOne) {
  // Each "é" is two bytes: the cut comes after the last whole character that fits.
  std::string body;
  // Writes kMaxBodyChars + 1 two-byte characters. A cut by bytes would land mid-character, so the
  // expected result of exactly kMaxBodyChars whole characters plus the ellipsis shows that the
  // limit counts characters.
  for (std::size_t i = 0; i < kMaxBodyChars + 1; ++i) body += "\u00e9";
  const auto shown =
      desktop_notification({.id = 1, .title = "t", .body = body, .tag = "", .origin = "o"}, kStyle);
  std::string expected;
  for (std::size_t i = 0; i < kMaxBodyChars; ++i) expected += "\u00e9";
  EXPECT_EQ(shown.body, expected + "\u2026");
}

TEST(PageNotificationRegistry, MapsClicksAndClosesBetweenPageAndDesktop) {
  PageNotificationRegistry registry(kStyle);
  EXPECT_TRUE(registry.show(note(10)).dropped.empty());
  EXPECT_TRUE(registry.show(note(11)).dropped.empty());
  // shown returns nullopt when the desktop id is kept, and returns the id itself when the caller
  // must withdraw that notification.
  EXPECT_EQ(registry.shown(10, 7), std::nullopt);
  EXPECT_EQ(registry.shown(11, 8), std::nullopt);
  // Desktop ids are listed in the order shown recorded them.
  EXPECT_EQ(registry.showing(), (std::vector<std::uint32_t>{7, 8}));

  EXPECT_EQ(registry.clicked(7), 10u);
  EXPECT_EQ(registry.clicked(7), 10u) << "a click does not end it";
  EXPECT_EQ(registry.clicked(9), std::nullopt);
  // A desktop id the registry never recorded, 0 included, maps to no page notification.
  EXPECT_EQ(registry.clicked(0), std::nullopt);

  // Closed on the desktop: the page hears of it once.
  EXPECT_EQ(registry.closed_by_desktop(7), 10u);
  // A second close of the same desktop id finds nothing, so the page is told once, and later
  // clicks on 7 are ignored.
  EXPECT_EQ(registry.closed_by_desktop(7), std::nullopt);
  EXPECT_EQ(registry.clicked(7), std::nullopt);
  // Closed by the page: withdrawn from the desktop once.
  EXPECT_EQ(registry.closed_by_page(11), 8u);
  EXPECT_EQ(registry.closed_by_page(11), std::nullopt);
  EXPECT_EQ(registry.closed_by_desktop(8), std::nullopt);
  EXPECT_TRUE(registry.showing().empty());
}

TEST(PageNotificationRegistry, APageClosingBeforeTheDesktopAnsweredWithdrawsItWhenItDoes) {
  PageNotificationRegistry registry(kStyle);
  registry.show(note(1));
  // The service has not answered for page id 1 yet, so there is no desktop id to withdraw and
  // nullopt comes back. The registry remembers the close, so when shown(1, 5) arrives it returns 5
  // for withdrawal and nothing is left on show.
  EXPECT_EQ(registry.closed_by_page(1), std::nullopt);
  EXPECT_EQ(registry.shown(1, 5), 5u);
  EXPECT_EQ(registry.clicked(5), std::nullopt);
  EXPECT_TRUE(registry.showing().empty());
}

TEST(PageNotificationRegistry, AFailedShowIsForgotten) {
  PageNotificationRegistry registry(kStyle);
  registry.show(note(1));
  // failed forgets the entry, so a later page close has nothing to withdraw.
  registry.failed(1);
  EXPECT_EQ(registry.closed_by_page(1), std::nullopt);
  // An answer that comes after all is not kept either.
  EXPECT_EQ(registry.shown(1, 4), 4u);
  // A page id the registry never saw gets nullopt from shown.
  EXPECT_EQ(registry.shown(2, 0), std::nullopt);
}

TEST(PageNotificationRegistry, TheSameTagFromTheSameOriginReplacesInPlace) {
  PageNotificationRegistry registry(kStyle);
  registry.show(note(1, "chat-1"));
  registry.shown(1, 3);
  struct Case {
    const char* what;
    PageNotification next;
    std::uint32_t replaces;
  };
  // Replacement needs both the same non-empty tag and the same origin. Each case misses one of
  // these, so each gets replaces 0 and drops nothing.
  const Case cases[] = {
      {"no tag", note(20), 0},
      {"another tag", note(21, "chat-2"), 0},
      {"another origin", note(22, "chat-1", "http://elsewhere"), 0},
  };
  for (const auto& c : cases) {
    const auto show = registry.show(c.next);
    EXPECT_EQ(show.content.replaces, c.replaces) << c.what;
    EXPECT_TRUE(show.dropped.empty()) << c.what;
  }
  // Same tag and origin as page id 1, which is on show as desktop id 3. The content asks the
  // service to replace 3, and page id 1 is listed in dropped.
  const auto show = registry.show(note(2, "chat-1"));
  EXPECT_EQ(show.content.replaces, 3u);
  EXPECT_EQ(show.dropped, (std::vector<std::uint64_t>{1}));
  // The service keeps the id for the new one: clicks now reach it, and the old one's close from
  // the page withdraws nothing.
  EXPECT_EQ(registry.shown(2, 3), std::nullopt);
  EXPECT_EQ(registry.clicked(3), 2u);
  EXPECT_EQ(registry.closed_by_page(1), std::nullopt);
}

TEST(PageNotificationRegistry, ReplacingOneStillWaitingWithdrawsItWhenItsIdComes) {
  PageNotificationRegistry registry(kStyle);
  registry.show(note(1, "t"));
  // Page id 1 has no desktop id yet, so there is nothing to replace and replaces stays 0, yet 1 is
  // dropped at once. Its id 5, arriving after 2 got 6, is handed back for withdrawal.
  const auto show = registry.show(note(2, "t"));
  EXPECT_EQ(show.content.replaces, 0u);
  EXPECT_EQ(show.dropped, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(registry.shown(2, 6), std::nullopt);
  EXPECT_EQ(registry.shown(1, 5), 5u);
  // A third with the tag replaces the second, the one on show.
  EXPECT_EQ(registry.show(note(3, "t")).content.replaces, 6u);
}

TEST(PageNotificationRegistry, AnIdTheServiceHandsOutAgainBelongsToTheNewest) {
  PageNotificationRegistry registry(kStyle);
  registry.show(note(1));
  registry.shown(1, 4);
  // The service forgot 4 without a word (it restarted, say) and reuses it.
  registry.show(note(2));
  // Reusing desktop id 4 for page id 2 ties 4 to the newest entry. showing then lists 4 once, not
  // twice.
  registry.shown(2, 4);
  EXPECT_EQ(registry.clicked(4), 2u);
  EXPECT_EQ(registry.showing(), (std::vector<std::uint32_t>{4}));
}

TEST(PageNotificationRegistry, KeepsABoundedNumberAndDropsTheOldest) {
  PageNotificationRegistry registry(kStyle);
  // Page ids are used as desktop ids so that clicked can look each one up directly.
  for (std::uint64_t id = 1; id <= PageNotificationRegistry::kMaxEntries; ++id) {
    EXPECT_TRUE(registry.show(note(id)).dropped.empty());
    registry.shown(id, static_cast<std::uint32_t>(id));
  }
  // With kMaxEntries entries held, one more show evicts the oldest, page id 1, and reports it in
  // dropped. Its desktop id 1 no longer resolves, while id 2 still does.
  const auto show = registry.show(note(1000));
  EXPECT_EQ(show.dropped, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(registry.clicked(1), std::nullopt);
  EXPECT_EQ(registry.clicked(2), 2u);
}

}  // namespace
}  // namespace morva::webview
