/*
 * Tests deriving a native loading screen from an HTML page before the engine draws it. The
 * background is read from the CSS colour of the root, or of the body, following cascade order,
 * specificity, !important and the style attribute. The text line's wording, colour, size, spacing
 * and fonts are read only when the layout leaves one centred paragraph; otherwise the screen has
 * an empty line and shows the background alone. An unreadable background yields an error and no
 * screen. Further tests cover which fonts the toolkit is asked for and which commits end the
 * screen.
 */
#include "webview/loading_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/asset_bundle.hpp"
#include "platform/loading_screen.hpp"

namespace morva {
namespace {

using platform::Colour;
using platform::LoadingScreen;
using platform::LoadingText;

// The start page's own rules and body, so that each case below changes one thing of it.
constexpr const char* kStyle = R"(
  html, body {
    margin: 0; height: 100%; background: #000; color: #e8c45a;
    font-family: 'Inter', system-ui, sans-serif;
    display: flex; align-items: center; justify-content: center;
  }
  .load { font-size: 15px; letter-spacing: .02em; opacity: .85; }
)";
// The script replaces the page at once, so the screen shows only until that other document
// commits.
constexpr const char* kBody = R"(<p class="load">Loading Morva…</p>
    <script>window.location.replace("https://example.org/chat.html");</script>)";

// Defaults give the start page itself, so each case swaps a single part: the style, the body or
// the body's attributes.
std::string page(const std::string& style = kStyle, const std::string& body = kBody,
                 const std::string& body_attributes = "") {
  return "<!doctype html>\n<html lang=\"en\">\n  <head>\n    <meta charset=\"UTF-8\" />\n"
         "    <title>Morva</title>\n    <style>" +
         style + "</style>\n  </head>\n  <body" + body_attributes + ">\n    " + body +
         "\n  </body>\n</html>\n";
}

// The .load colour with alpha taken from its opacity of .85.
constexpr Colour kGold = {0xe8, 0xc4, 0x5a, 0.85};

// Letter spacing of .02em at 15px gives 0.3px. The font list matches the embedded page's own
// style, not kStyle.
TEST(LoadingScreen, TheEmbeddedStartPageIsReadFromItsOwnStyleAndText) {
  const auto screen = webview::loading_screen_for(embedded_bundle(), "morva://localhost");
  ASSERT_TRUE(screen.has_value());
  EXPECT_EQ(screen->page_url, "morva://localhost");
  EXPECT_EQ(screen->background, (Colour{0, 0, 0, 1.0}));
  EXPECT_EQ(screen->line.text, "Loading Morva\u2026");
  EXPECT_EQ(screen->line.colour.red, 0xe8);
  EXPECT_EQ(screen->line.colour.green, 0xc4);
  EXPECT_EQ(screen->line.colour.blue, 0x5a);
  EXPECT_DOUBLE_EQ(screen->line.colour.alpha, 0.85);
  EXPECT_DOUBLE_EQ(screen->line.font_size_px, 15);
  EXPECT_DOUBLE_EQ(screen->line.letter_spacing_px, 0.3);
  EXPECT_EQ(screen->line.font_families,
            (std::vector<std::string>{"Inter", "system-ui", "-apple-system", "Segoe UI", "Roboto",
                                      "sans-serif"}));
}

// A screen is made only for HTML pages served from the bundle's own origin.
TEST(LoadingScreen, OnlyPagesOfTheBundleHaveOne) {
  // An address elsewhere is not known before it arrives; a page of the bundle that is not HTML
  // has no look to read.
  EXPECT_FALSE(webview::loading_screen_for(embedded_bundle(), "https://example.org/").has_value());
  EXPECT_FALSE(
      webview::loading_screen_for(embedded_bundle(), "morva://localhost/styles.css").has_value());
  // The root is the start page.
  EXPECT_TRUE(webview::loading_screen_for(embedded_bundle(), "morva://localhost/").has_value());
}

// A case without a background expects loading_screen_of to return an error.
struct BackgroundCase {
  const char* name;
  std::string html;
  std::optional<Colour> background;  // none: no loading screen at all
};

TEST(LoadingScreen, TheBackgroundIsTheCanvasColour) {
  const std::string rest = " color: #fff; }";
  // A half-transparent colour is blended over white. rgba(0,0,0,.5) gives 255 × .5 = 127.5,
  // rounded to 128. Percent channels round halves up the same way: 50%, 90% and 10% of 255 give
  // 128, 230 and 26. Images, unknown colour names and a missing body leave no screen at all.
  const std::vector<BackgroundCase> cases = {
      {"three digits", page("html { background: #123; }"), Colour{0x11, 0x22, 0x33, 1}},
      {"six digits", page("html { background-color: #0a0b0c; }"), Colour{10, 11, 12, 1}},
      {"rgb()", page("html { background: rgb(1, 2, 3); }"), Colour{1, 2, 3, 1}},
      {"rgb() with spaces", page("html { background: rgb(1 2 3 / 100%); }"), Colour{1, 2, 3, 1}},
      {"rgb() in percentages, halves rounded up", page("html { background: rgb(50% 90% 10%); }"),
       Colour{128, 230, 26, 1}},
      {"a name", page("html { background: navy; }"), Colour{0, 0, 0x80, 1}},
      {"half transparent, over the engine's white", page("html { background: rgba(0, 0, 0, .5); }"),
       Colour{128, 128, 128, 1}},
      {"the body's, when the root has none", page("body { background: #010203; }"),
       Colour{1, 2, 3, 1}},
      {"the root's before the body's",
       page("body { background: #111; } html { background: #222; }"), Colour{0x22, 0x22, 0x22, 1}},
      {"a transparent root lets the body's show",
       page("html { background: transparent; } body { background: #333; }"),
       Colour{0x33, 0x33, 0x33, 1}},
      {"the later rule wins", page("html { background: #111; } html { background: #444; }"),
       Colour{0x44, 0x44, 0x44, 1}},
      {"the longhand after the shorthand",
       page("html { background: #111; background-color: #555; }"), Colour{0x55, 0x55, 0x55, 1}},
      {"a more specific rule wins over a later one",
       page("html:root { background: #666; } html { background: #111; }"),
       Colour{0x66, 0x66, 0x66, 1}},
      {"!important wins over specificity",
       page("html { background: #777 !important; } :root { background: #111; }"),
       Colour{0x77, 0x77, 0x77, 1}},
      {"the style attribute wins over rules",
       page("body { background: #111; }", kBody, " style=\"background: #888\""),
       Colour{0x88, 0x88, 0x88, 1}},
      {"media queries are not read",
       page("html { background: #999; } @media (prefers-color-scheme: dark) { html { background: "
            "#fff; } }"),
       Colour{0x99, 0x99, 0x99, 1}},
      {"comments are not read", page("html { background: #aaa; /* background: #fff; */ }"),
       Colour{0xaa, 0xaa, 0xaa, 1}},
      {"a state that does not hold at first paint",
       page("html { background: #bbb; } html:hover { background: #fff; }"),
       Colour{0xbb, 0xbb, 0xbb, 1}},
      {"none declared", page("p { color: #fff; }"), std::nullopt},
      {"an image", page("html { background: url(stars.png); }"), std::nullopt},
      {"an image beside a colour", page("html { background: #000; background-image: url(x); }"),
       std::nullopt},
      {"a colour this reading does not know", page("html { background: rebeccapurple; }"),
       std::nullopt},
      {"no body element", "<html><p>Loading</p></html>", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto screen = webview::loading_screen_of(c.html, "morva://localhost");
    // The error text is printed when a case unexpectedly fails.
    EXPECT_EQ(screen.has_value(), c.background.has_value()) << (screen ? "" : screen.error());
    if (screen && c.background) {
      EXPECT_EQ(screen->background, *c.background);
    }
  }
}

// When the text is empty, the screen is background only and the other fields are not compared.
struct LineCase {
  const char* name;
  std::string html;
  LoadingText line;  // empty text: background only
};

TEST(LoadingScreen, TheLineIsDrawnOnlyWhereThePageLeavesNoDoubt) {
  const std::vector<std::string> families = {"Inter", "system-ui", "sans-serif"};
  // The font list here is kStyle's three families.
  const LoadingText start = {"Loading Morva\u2026", kGold, 15, 0.3, families};
  // Copies the start line and applies one change, so each case states only what differs.
  auto with = [&](auto change) {
    LoadingText line = start;
    change(line);
    return line;
  };
  const std::string s = kStyle;
  // Only the empty text of this value is compared, since the loop stops there.
  const LoadingText none = {"", {}, 16, 0, {}};
  const std::vector<LineCase> cases = {
      {"the start page", page(), start},
      {"sizes relative to the body's",
       page(s + "body { font-size: 20px } .load { font-size: 1.5em }"), with([](LoadingText& l) {
         // 1.5em of the body's 20px is 30px, and .02em of that is 0.6px.
         l.font_size_px = 30;
         l.letter_spacing_px = 0.6;
       })},
      {"sizes relative to the root's",
       page(s + "html { font-size: 10px } body { font-size: 2em } .load { font-size: 3rem }"),
       with([](LoadingText& l) {
         // rem is taken from the root's 10px, not from the body's 20px, so 3rem gives 30px.
         l.font_size_px = 30;
         l.letter_spacing_px = 0.6;
       })},
      {"spacing in pixels and an opacity in percent",
       page(s + ".load { letter-spacing: 2px; opacity: 50% }"), with([](LoadingText& l) {
         l.letter_spacing_px = 2;
         l.colour.alpha = 0.5;
       })},
      {"spacing inherited in the body's ems",
       page(s + "body { font-size: 10px; letter-spacing: .1em } .load { letter-spacing: inherit }"),
       with([](LoadingText& l) { l.letter_spacing_px = 1; })},
      {"the colour of the nearest element that sets one",
       page(s + "body { color: rgba(255, 0, 0, .5) }"), with([](LoadingText& l) {
         // Red's alpha .5 times the paragraph's opacity .85 gives 0.425.
         l.colour = {255, 0, 0, 0.425};
       })},
      {"a rule for the paragraph under the body", page(s + "body > p.load { font-size: 20px }"),
       with([](LoadingText& l) {
         // Two elements and a class outrank the bare .load rule: 20px, and .02em of it gives
         // 0.4px.
         l.font_size_px = 20;
         l.letter_spacing_px = 0.4;
       })},
      {"a descendant rule that names another container is not the line's",
       page(s + "main p { font-size: 20px }"), start},
      {"a less specific rule loses to the class's", page(s + "body > p { font-size: 20px }"),
       start},
      {"the style attribute",
       page(s, R"(<p class="load" style="font-size: 30px">Loading Morva…</p>)"),
       with([](LoadingText& l) {
         l.font_size_px = 30;
         l.letter_spacing_px = 0.6;
       })},
      {"references and runs of spaces",
       page(s, "<p class=\"load\">\n   Loading &amp;\n  waiting&hellip;&#x21;</p>"),
       with([](LoadingText& l) { l.text = "Loading & waiting\u2026!"; })},
      {"a symmetric margin keeps the line centred", page(s + ".load { margin: 2em 1px }"), start},
      {"inert declarations", page(s + ".load { cursor: default; line-height: 3 }"), start},
      {"families unquoted", page(s + "body { font-family: \"Noto Sans\",  serif }"),
       with([](LoadingText& l) {
         // Quotes are removed and extra spaces between names ignored; "Noto Sans" stays one name.
         l.font_families = {"Noto Sans", "serif"};
       })},
      {"not centred", page(s + "body { display: block }"), none},
      {"a margin round the body", page(s + "body { margin: 8px }"), none},
      {"a body that does not fill the window", page(s + "html { height: auto }"), none},
      {"a margin on one side", page(s + ".load { margin-top: 40px }"), none},
      {"a weight this reading does not draw", page(s + ".load { font-weight: bold }"), none},
      {"a hidden line", page(s + ".load { visibility: hidden }"), none},
      {"a box behind the line", page(s + ".load { background: #333 }"), none},
      {"two children", page(s, "<p class=\"load\">Loading</p><p>Morva</p>"), none},
      {"text beside the child", page(s, "Hi <p class=\"load\">Loading</p>"), none},
      {"markup inside the line", page(s, "<p class=\"load\">Loading <b>Morva</b></p>"), none},
      {"a heading, which has a size of its own", page(s, "<h1 class=\"load\">Loading</h1>"), none},
      {"a reference this reading does not know", page(s, "<p class=\"load\">&star;</p>"), none},
      {"nothing to show", page(s, "<p class=\"load\">  </p>"), none},
      {"a root with an opacity", page(s + "html { opacity: .5 }"), none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto screen = webview::loading_screen_of(c.html, "morva://localhost");
    EXPECT_TRUE(screen.has_value()) << screen.error();
    if (!screen) continue;
    // Every case keeps kStyle's black background, even when the line is refused.
    EXPECT_EQ(screen->background, (Colour{0, 0, 0, 1}));
    EXPECT_EQ(screen->line.text, c.line.text);
    if (c.line.text.empty()) continue;
    EXPECT_EQ(screen->line.colour.red, c.line.colour.red);
    EXPECT_EQ(screen->line.colour.green, c.line.colour.green);
    EXPECT_EQ(screen->line.colour.blue, c.line.colour.blue);
    // Near rather than equal, because the expected values are products of decimals such as .5 ×
    // .85.
    EXPECT_NEAR(screen->line.colour.alpha, c.line.colour.alpha, 1e-9);
    EXPECT_NEAR(screen->line.font_size_px, c.line.font_size_px, 1e-9);
    EXPECT_NEAR(screen->line.letter_spacing_px, c.line.letter_spacing_px, 1e-9);
    EXPECT_EQ(screen->line.font_families, c.line.font_families);
  }
}

TEST(LoadingScreen, TheToolkitIsAskedForTheFontTheEngineResolves) {
  const struct {
    std::vector<std::string> page;
    std::vector<std::string> asked;
  } cases[] = {
      // The engine never gets past a generic name or the interface font.
      {{"Inter", "system-ui", "Segoe UI", "sans-serif"}, {"Inter", "Cantarell"}},
      {{"-apple-system", "Roboto"}, {"Cantarell"}},
      {{"Noto Sans", "serif", "Roboto"}, {"Noto Sans", "serif"}},
      {{"Noto Sans"}, {"Noto Sans", "sans-serif"}},
      {{}, {"sans-serif"}},
  };
  for (const auto& c : cases) {
    // Names are kept up to the first generic family, which is kept and ends the list. System-font
    // aliases become the interface font given as the second argument and also end it. If no
    // generic name is reached, sans-serif is appended.
    EXPECT_EQ(platform::toolkit_font_families(c.page, "Cantarell"), c.asked);
  }
  // With no interface font, the system alias falls back to sans-serif.
  EXPECT_EQ(platform::toolkit_font_families({"system-ui"}, ""),
            (std::vector<std::string>{"sans-serif"}));
}

TEST(LoadingScreen, EndsWhenAnotherDocumentCommits) {
  // Only page_url is read here; the look of the screen does not matter.
  const LoadingScreen screen = {.page_url = "morva://localhost", .background = {}, .line = {}};
  const struct {
    const char* committed;
    bool ends;
  } cases[] = {
      {"morva://localhost", false},           {"morva://localhost/", false},
      {"morva://localhost/#again", false},    {"https://morva.app/chat.html", true},
      {"morva://localhost/other.html", true}, {"about:blank", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.committed);
    // The same page, with or without a trailing slash or fragment, keeps the screen; another path,
    // origin or about:blank ends it.
    EXPECT_EQ(platform::ends_loading_screen(screen, c.committed), c.ends);
  }
}

}  // namespace
}  // namespace morva
