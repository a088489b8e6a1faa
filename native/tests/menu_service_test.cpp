/*
 * Tests the menu service through which a page builds native menus. Free functions convert a page's
 * accelerator wording into the toolkit's syntax, decode each item kind's options, map predefined
 * item names, and read channel ids and popup points. The Menus fixture opens a "main" page in a
 * fake shell and sends commands such as new, append, items, set_as_app_menu and popup through
 * attempt, addressing each object by the rid that new returned, optionally with its kind. Setting
 * a menu as the bar or popping it up hands a drawn spec to the fake, and invoking an entry's
 * page_item evaluates a guarded callback script in the page that built it, on the menu's channel.
 * Further tests cover nesting and duplicate rules, the entry cap, page reloads and released
 * resource ids.
 */
#include "services/menu_service.hpp"

#include <gtest/gtest.h>

#include "services_fixture.hpp"

namespace morva {
namespace {

using nlohmann::json;
using services::MenuKind;
using services::MenuService;
using testing::attempt;
using testing::ServicesShell;

// Modifier names are read case-insensitively, Cmd and Ctrl both become Control, and key names
// become toolkit key names with letters in lower case. A doubled plus is read as the plus key, so
// "Ctrl++" binds plus while "Ctrl++Shift" leaves "+Shift" as an unknown key.
TEST(MenuAccelerators, PagesWordingBecomesTheToolkitsSyntax) {
  const std::pair<std::string, std::string> good[] = {
      {"CmdOrCtrl+Shift+N", "<Control><Shift>n"},
      {"CommandOrControl+Q", "<Control>q"},
      {"Ctrl+Cmd+K", "<Control>k"},  // both are Ctrl here: named once
      {"Alt+F4", "<Alt>F4"},
      {"Super+Space", "<Super>space"},
      {"option+enter", "<Alt>Return"},
      {"Ctrl++", "<Control>plus"},
      {"Ctrl+-", "<Control>minus"},
      {"Shift+PageDown", "<Shift>Page_Down"},
      {"F24", "F24"},
      {"Ctrl+/", "<Control>slash"},
      {"Ctrl+1", "<Control>1"},
  };
  // SCOPED_TRACE tags any failure with the input; the continue keeps a failed conversion from
  // being dereferenced.
  for (const auto& [page, toolkit] : good) {
    SCOPED_TRACE(page);
    auto converted = services::toolkit_accelerator(page);
    EXPECT_TRUE(converted) << page << ": " << converted.error();
    if (!converted) continue;
    EXPECT_EQ(*converted, toolkit) << page;
  }
  // Each message quotes the whole input, then names the part that failed; every part before the
  // last must be a modifier, so "Ctrl+A+B" fails on "A".
  const std::pair<std::string, std::string> bad[] = {
      {"", "invalid accelerator \"\": it is empty"},
      {"Ctrl+", "invalid accelerator \"Ctrl+\": it names no key"},
      {"Ctrl++Shift", "invalid accelerator \"Ctrl++Shift\": unknown key \"+Shift\""},
      {"Ctrl+Shift", "invalid accelerator \"Ctrl+Shift\": it names no key"},
      {"Hyper+A", "invalid accelerator \"Hyper+A\": unknown modifier \"Hyper\""},
      {"Ctrl+F25", "invalid accelerator \"Ctrl+F25\": unknown key \"F25\""},
      {"Ctrl+AB", "invalid accelerator \"Ctrl+AB\": unknown key \"AB\""},
      {"Ctrl+A+B", "invalid accelerator \"Ctrl+A+B\": unknown modifier \"A\""},
  };
  for (const auto& [page, error] : bad) {
    SCOPED_TRACE(page);
    auto converted = services::toolkit_accelerator(page);
    // The streamed message is built only when the expectation fails, that is only when converted
    // holds a value, so *converted is read only then.
    EXPECT_FALSE(converted) << page << " became " << *converted;
    if (converted) continue;
    EXPECT_EQ(converted.error(), error);
  }
}

// Errors name the offending field in backticks and then the type found and the type expected; null
// options are accepted for a MenuItem but not for a Predefined item, which needs an item, and
// options that are an array are refused outright.
TEST(MenuOptions, EachKindReadsItsOwnOptions) {
  struct Case {
    MenuKind kind;
    json options;
    std::string error;  // empty: decodes
  };
  const Case cases[] = {
      {MenuKind::kMenuItem, nullptr, ""},
      {MenuKind::kMenuItem, {{"id", "a"}, {"text", "A"}, {"enabled", false}}, ""},
      {MenuKind::kMenuItem, {{"text", 3}}, "`text`: invalid type: integer `3`, expected a string"},
      {MenuKind::kMenuItem,
       {{"enabled", "yes"}},
       "`enabled`: invalid type: string \"yes\", expected a boolean"},
      {MenuKind::kMenuItem, json::array(),
       "invalid type: sequence, expected the item's options map"},
      {MenuKind::kMenuItem,
       {{"accelerator", "Ctrl+Nope"}},
       "`accelerator`: invalid accelerator \"Ctrl+Nope\": unknown key \"Nope\""},
      {MenuKind::kCheck,
       {{"checked", 1}},
       "`checked`: invalid type: integer `1`, expected a boolean"},
      {MenuKind::kPredefined, nullptr, "`item`: a predefined item needs one"},
      {MenuKind::kPredefined,
       {{"item", 4}},
       "`item`: invalid type: integer `4`, expected a predefined item's name"},
      {MenuKind::kPredefined, {{"item", {{"About", {{"name", "x"}}}}}}, ""},
      {MenuKind::kSubmenu,
       {{"items", "x"}},
       "`items`: invalid type: string \"x\", expected a sequence"},
  };
  // An empty error in a case means the options must decode; otherwise the message must match
  // exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    auto decoded = services::decode_menu_options(c.kind, c.options);
    if (c.error.empty()) {
      EXPECT_TRUE(decoded) << c.options << ": " << decoded.error();
    } else {
      EXPECT_FALSE(decoded) << c.options;
      // Skips reading error() when the decode unexpectedly succeeded.
      if (decoded) continue;
      EXPECT_EQ(decoded.error(), c.error);
    }
  }
}

// Names are case sensitive, so "copy" is unknown; Maximize maps to the desktop's Zoom, while
// Services and ShowAll are known but come back not shown.
TEST(MenuOptions, PredefinedItemsAreTheDesktopsOwnOrHidden) {
  EXPECT_EQ(services::predefined_item("Copy")->kind, desktop::ItemKind::kCopy);
  EXPECT_EQ(services::predefined_item("Maximize")->kind, desktop::ItemKind::kZoom);
  EXPECT_TRUE(services::predefined_item("Quit")->shown);
  EXPECT_FALSE(services::predefined_item("Services")->shown);
  EXPECT_FALSE(services::predefined_item("ShowAll")->shown);
  EXPECT_EQ(services::predefined_item("copy").error(), "unknown predefined item \"copy\"");
}

// The field may be "__CHANNEL__:" followed by a decimal id, or a bare non-negative integer up to
// 4294967295; null or absence yields no channel rather than an error.
TEST(MenuChannels, AChannelArrivesAsItsPrefixedIdOrABareNumber) {
  const std::pair<json, std::optional<std::uint32_t>> good[] = {
      {{{"handler", "__CHANNEL__:42"}}, 42u},
      {{{"handler", 4294967295u}}, 4294967295u},
      {{{"handler", 9}}, 9u},
      {{{"handler", nullptr}}, std::nullopt},
      {json::object(), std::nullopt},
  };
  for (const auto& [arguments, id] : good) {
    SCOPED_TRACE(arguments.dump());
    auto got = services::channel_argument(arguments, "new", "handler");
    EXPECT_TRUE(got) << arguments << ": " << got.error();
    if (!got) continue;
    EXPECT_EQ(*got, id) << arguments;
  }
  // Refused: an empty id, 4294967296 (one past the largest 32-bit value), trailing characters, a
  // bare numeric string, a negative and a fractional number.
  for (const json& bad : {json("__CHANNEL__:"), json("__CHANNEL__:4294967296"),
                          json("__CHANNEL__:1x"), json("7"), json(-1), json(1.5)}) {
    EXPECT_FALSE(services::channel_argument(json{{"handler", bad}}, "new", "handler")) << bad;
  }
}

// Null yields no point. A bare {x, y} or a Physical one is taken as is, with 20.4 landing on 20; a
// Logical one is multiplied by the scale, so (10, 20) at 2 becomes (20, 40). A missing y, a value
// too large for a pixel and a non-object are errors.
TEST(MenuPopupPoint, PhysicalPointsAreTakenLogicalOnesScaled) {
  using platform::PixelPoint;
  EXPECT_EQ(*services::popup_point(nullptr, 2), std::nullopt);
  EXPECT_EQ(*services::popup_point({{"x", 10}, {"y", 20.4}}, 2), (PixelPoint{10, 20}));
  EXPECT_EQ(*services::popup_point({{"Physical", {{"x", 10}, {"y", 20}}}}, 2),
            (PixelPoint{10, 20}));
  EXPECT_EQ(*services::popup_point({{"Logical", {{"x", 10}, {"y", 20}}}}, 2), (PixelPoint{20, 40}));
  EXPECT_FALSE(services::popup_point({{"x", 10}}, 1));
  EXPECT_FALSE(services::popup_point({{"x", 1e300}, {"y", 0}}, 1));
  EXPECT_FALSE(services::popup_point("here", 1));
}

// Each test gets a fresh shell with the page "main" open, so every command has a calling page.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override { shell_.open("main"); }

  // attempt reports whether the service handled the command and, if so, its value or its error.
  testing::ServiceCall run(const std::string& command, json arguments) {
    return attempt(menu_, command, std::move(arguments));
  }
  // Expects a handled success and returns the answer.
  json ok(const std::string& command, json arguments) {
    auto r = run(command, arguments);
    EXPECT_TRUE(r.handled && r.ok()) << command << " " << arguments << ": " << r.value();
    return r.value();
  }
  // Expects a handled failure and returns the message, or the dumped JSON when the answer is not a
  // string.
  std::string error(const std::string& command, json arguments) {
    auto r = run(command, arguments);
    EXPECT_TRUE(r.handled && !r.ok()) << command << " " << arguments << " answered " << r.value();
    return r.value().is_string() ? r.value().get<std::string>() : r.value().dump();
  }
  // A menu "File" > [Open (Ctrl+O), a separator, Wrap (check)], reporting to channel 7.
  json file_menu() {
    // Both the bar and its submenu report to channel 7; "&File" carries a mnemonic mark.
    json menu = ok("new", {{"kind", "Menu"}, {"handler", "__CHANNEL__:7"}});
    json file = ok("new", {{"kind", "Submenu"},
                           {"handler", "__CHANNEL__:7"},
                           {"options",
                            {{"id", "file"},
                             {"text", "&File"},
                             {"items",
                              {{{"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}},
                               {{"item", "Separator"}},
                               {{"id", "wrap"}, {"text", "Wrap"}, {"checked", false}}}}}}});
    // Items may be given as the full objects that new answered.
    ok("append", {{"rid", menu["rid"]}, {"kind", "Menu"}, {"items", {file}}});
    return menu;
  }

  // Members are built in declaration order, so shell_ exists before menu_ is given it.
  ServicesShell shell_;
  MenuService menu_{shell_};
};

// items answers each child with its kind, id and rid; a Separator is a Predefined item whose text
// is empty. get searches the submenu by id and answers the same object that items lists, or null
// when no item has that id.
TEST_F(Menus, AMenuBuiltFromOptionsReadsBack) {
  json menu = file_menu();
  json top = ok("items", {{"rid", menu["rid"]}, {"kind", "Menu"}});
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]["kind"], "Submenu");
  EXPECT_EQ(top[0]["id"], "file");
  json items = ok("items", {{"rid", top[0]["rid"]}, {"kind", "Submenu"}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ((std::vector<json>{items[0]["kind"], items[1]["kind"], items[2]["kind"]}),
            (std::vector<json>{"MenuItem", "Predefined", "Check"}));
  EXPECT_EQ(ok("text", {{"rid", items[0]["rid"]}, {"kind", "MenuItem"}}), "Open");
  EXPECT_EQ(ok("text", {{"rid", items[1]["rid"]}}), "");
  EXPECT_EQ(ok("get", {{"rid", top[0]["rid"]}, {"kind", "Submenu"}, {"id", "wrap"}}), items[2]);
  EXPECT_EQ(ok("get", {{"rid", top[0]["rid"]}, {"kind", "Submenu"}, {"id", "none"}}), nullptr);
}

// Most commands here name only the rid; the kind, when given, must match. Each capability a kind
// lacks is refused with a message naming the kind.
TEST_F(Menus, ItemsChangeAndSayWhatTheyCannotDo) {
  json item = ok("new", {{"kind", "MenuItem"}, {"options", {{"text", "Open"}}}});
  json check = ok("new", {{"kind", "Check"}, {"options", {{"text", "Wrap"}, {"checked", true}}}});
  const json i = {{"rid", item["rid"]}, {"kind", "MenuItem"}};
  const json c = {{"rid", check["rid"]}, {"kind", "Check"}};
  ok("set_text", {{"rid", item["rid"]}, {"kind", "MenuItem"}, {"text", "Open…"}});
  EXPECT_EQ(ok("text", i), "Open…");
  EXPECT_EQ(ok("is_enabled", i), true);
  ok("set_enabled", {{"rid", item["rid"]}, {"kind", "MenuItem"}, {"enabled", false}});
  EXPECT_EQ(ok("is_enabled", i), false);
  EXPECT_EQ(ok("is_checked", c), true);
  ok("set_checked", {{"rid", check["rid"]}, {"kind", "Check"}, {"checked", false}});
  EXPECT_EQ(ok("is_checked", c), false);
  ok("set_accelerator", {{"rid", item["rid"]}, {"kind", "MenuItem"}, {"accelerator", "Ctrl+O"}});
  ok("set_accelerator", {{"rid", item["rid"]}, {"kind", "MenuItem"}, {"accelerator", nullptr}});

  EXPECT_EQ(error("is_checked", i), "a MenuItem has no check mark");
  EXPECT_EQ(error("set_icon", {{"rid", item["rid"]}, {"icon", "edit-copy"}}),
            "a MenuItem has no icon");
  EXPECT_EQ(error("items", i), "a MenuItem has no items");
  EXPECT_EQ(error("set_enabled", {{"rid", item["rid"]}, {"enabled", "no"}}),
            "invalid args `enabled` for command `set_enabled`: invalid type: string \"no\", "
            "expected a boolean");
  EXPECT_EQ(error("set_accelerator", {{"rid", item["rid"]}, {"accelerator", "Ctrl+?!"}}),
            "invalid args `accelerator` for command `set_accelerator`: invalid accelerator "
            "\"Ctrl+?!\": unknown key \"?!\"");
  // A rid sent with the wrong kind is refused with both kinds named.
  EXPECT_EQ(error("text", {{"rid", item["rid"]}, {"kind", "Check"}}),
            "the resource id " + item["rid"].dump() + " is a MenuItem, not a Check");
  // An unknown rid and a negative one fail differently: the first is looked up and missed, the
  // second fails to decode.
  EXPECT_EQ(error("text", {{"rid", 999}}), "no menu or menu item has the resource id 999");
  EXPECT_EQ(
      error("text", {{"rid", -1}}),
      "invalid args `rid` for command `text`: invalid type: integer `-1`, expected a resource id");
  EXPECT_EQ(error("new", {{"kind", "Tray"}}),
            "invalid args `kind` for command `new`: unknown kind \"Tray\", expected one of Menu, "
            "Submenu, MenuItem, Predefined, Check, Icon");
  EXPECT_EQ(error("new", {{"kind", "Predefined"}, {"options", {{"item", "Frobnicate"}}}}),
            "invalid args `options` for command `new`: `item`: unknown predefined item "
            "\"Frobnicate\"");
  json icon = ok("new", {{"kind", "Icon"}, {"options", {{"text", "Copy"}, {"icon", "edit-copy"}}}});
  ok("set_icon", {{"rid", icon["rid"]}, {"kind", "Icon"}, {"icon", nullptr}});
  // An unknown command is not handled at all, which differs from being handled and failing.
  EXPECT_FALSE(run("set_badge", i).handled);
}

// ids() reads the submenu's children back and joins their ids, giving the order in one string.
TEST_F(Menus, ItemsAreInsertedRemovedAndNeverNestedInThemselves) {
  json menu = ok("new", {{"kind", "Submenu"}, {"options", {{"text", "Edit"}}}});
  const json m = {{"rid", menu["rid"]}, {"kind", "Submenu"}};
  auto item = [&](const char* id) {
    return ok("new", {{"kind", "MenuItem"}, {"options", {{"id", id}}}});
  };
  json a = item("a"), b = item("b"), c = item("c");
  auto ids = [&] {
    std::string out;
    for (const auto& i : ok("items", m)) out += i["id"].get<std::string>();
    return out;
  };
  // An item can also be given as a [rid, kind] pair; append adds a then b, giving "ab", and
  // prepend then puts c first, giving "cab".
  ok("append", {{"rid", menu["rid"]}, {"kind", "Submenu"}, {"items", {a, {b["rid"], "MenuItem"}}}});
  // A single object is accepted where a list is expected.
  ok("prepend", {{"rid", menu["rid"]}, {"kind", "Submenu"}, {"items", c}});
  EXPECT_EQ(ids(), "cab");
  // An options object with no rid creates a new item, here "d" at position 1: "cdab".
  ok("insert",
     {{"rid", menu["rid"]}, {"kind", "Submenu"}, {"items", {{{"id", "d"}}}}, {"position", 1}});
  EXPECT_EQ(ids(), "cdab");
  // Position 9 is past the four items and is refused.
  EXPECT_EQ(error("insert", {{"rid", menu["rid"]}, {"items", {a}}, {"position", 9}}),
            "position 9 is past the menu's 4 items");
  // remove_at answers the removed item; a position past the end answers null rather than an error.
  EXPECT_EQ(ok("remove_at", {{"rid", menu["rid"]}, {"position", 0}}), c);
  EXPECT_EQ(ok("remove_at", {{"rid", menu["rid"]}, {"position", 7}}), nullptr);
  // Removing a leaves "db"; removing it again is refused since it is no longer there.
  ok("remove", {{"rid", menu["rid"]}, {"item", {a["rid"], "MenuItem"}}});
  EXPECT_EQ(ids(), "db");
  EXPECT_EQ(error("remove", {{"rid", menu["rid"]}, {"item", {a["rid"], "MenuItem"}}}),
            "the item is not in this menu");
  // A bad item among good ones adds none of them.
  EXPECT_EQ(error("append", {{"rid", menu["rid"]}, {"items", {a, {{"rid", menu["rid"]}}}}}),
            "a menu cannot hold itself");
  EXPECT_EQ(ids(), "db");
  // outer already holds menu, so putting outer into menu would form a loop and is refused with the
  // same message.
  json outer = ok("new", {{"kind", "Submenu"}, {"options", {{"items", {menu}}}}});
  EXPECT_EQ(error("append", {{"rid", menu["rid"]}, {"items", {outer}}}),
            "a menu cannot hold itself");
  // A Menu is only a top level; it cannot be placed in another menu.
  json bar = ok("new", {{"kind", "Menu"}});
  EXPECT_EQ(error("append", {{"rid", menu["rid"]}, {"items", {bar}}}),
            "a Menu cannot be an item; use a Submenu");
}

// set_as_app_menu answers the bar it replaced, null when there was none, and hands the drawn spec
// to the fake shell with the mnemonic gone, the accelerator converted, and a page_item on each
// item built by the page. The About info still comes from the package identity.
TEST_F(Menus, TheAppMenuReplacesTheBarAndFollowsChanges) {
  json menu = file_menu();
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", menu["rid"]}}), nullptr);
  ASSERT_TRUE(shell_.fake().menu);
  const auto& bar = *shell_.fake().menu;
  ASSERT_EQ(bar.submenus.size(), 1u);
  EXPECT_EQ(bar.submenus[0].title, "File");  // mnemonic marks are not drawn
  ASSERT_EQ(bar.submenus[0].entries.size(), 3u);
  const auto& open = bar.submenus[0].entries[0];
  EXPECT_EQ(open.title, "Open");
  EXPECT_EQ(open.accelerator, "<Control>o");
  EXPECT_FALSE(open.page_item.empty());
  EXPECT_TRUE(bar.submenus[0].entries[1].separator);
  EXPECT_EQ(bar.submenus[0].entries[2].checked, false);
  EXPECT_EQ(bar.about.name, "Morva");

  // A change to an item of the bar redraws it.
  json items = ok("items", {{"rid", ok("items", {{"rid", menu["rid"]}})[0]["rid"]}});
  // Changing the text of an item of the drawn bar draws the bar again.
  ok("set_text", {{"rid", items[0]["rid"]}, {"text", "Open File"}});
  EXPECT_EQ(shell_.fake().menu->submenus[0].entries[0].title, "Open File");

  json other = ok("new", {{"kind", "Menu"}});
  // Setting another menu for the window answers the menu it replaced, and the empty menu draws no
  // submenus.
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", other["rid"]}}), menu);
  EXPECT_TRUE(shell_.fake().menu->submenus.empty());
  EXPECT_EQ(error("set_as_window_menu", {{"rid", other["rid"]}, {"window", "nope"}}),
            "no window is labelled \"nope\"");
  // items[0] is the Open MenuItem, which cannot be the bar, yet the two nsapp commands below
  // answer null for it.
  EXPECT_EQ(error("set_as_app_menu", {{"rid", items[0]["rid"]}}),
            "only a Menu can be the menu bar");
  EXPECT_EQ(ok("set_as_help_menu_for_nsapp", {{"rid", items[0]["rid"]}}), nullptr);
  EXPECT_EQ(ok("set_as_windows_menu_for_nsapp", {{"rid", items[0]["rid"]}}), nullptr);
}

// Entries report in the order chosen: index counts the reports, 0 then 1, and message is the
// item's id, sent to channel 7 in the page that built the menu.
TEST_F(Menus, AChosenItemReportsItsIdOnItsChannelInOrder) {
  json menu = file_menu();
  ok("set_as_app_menu", {{"rid", menu["rid"]}});
  const auto entries = shell_.fake().menu->submenus[0].entries;
  auto& evaluated = shell_.page("main")->evaluated;
  shell_.fake().menu->on_page_item(entries[0].page_item);
  shell_.fake().menu->on_page_item(entries[2].page_item);
  ASSERT_EQ(evaluated.size(), 2u);
  // Each for the document that built the menu only.
  const std::string guard =
      R"(if(window.__MORVA_INTERNALS__.documentId===")" + std::string(testing::kDocument) + "\"){";
  EXPECT_EQ(evaluated[0],
            guard + "window.__MORVA_INTERNALS__.runCallback(7, {index: 0, message: \"open\"})}");
  EXPECT_EQ(evaluated[1],
            guard + "window.__MORVA_INTERNALS__.runCallback(7, {index: 1, message: \"wrap\"})}");
  // Choosing a check item turns its mark.
  json wrap = ok("get", {{"rid", ok("items", {{"rid", menu["rid"]}})[0]["rid"]}, {"id", "wrap"}});
  EXPECT_EQ(ok("is_checked", {{"rid", wrap["rid"]}}), true);
  // A page_item the service does not know evaluates nothing.
  shell_.fake().menu->on_page_item("page-menu-unknown");
  EXPECT_EQ(evaluated.size(), 2u);
}

// A load in a page labelled "other" leaves the bar reporting; a load in "main" itself means a new
// document, and from then on the bar stays drawn but its items report nothing.
TEST_F(Menus, TheBarOfAPageThatMovedOnReportsToNobody) {
  json menu = file_menu();
  ok("set_as_app_menu", {{"rid", menu["rid"]}});
  // A copy of the drawn bar, so its page_item callbacks can be invoked after the service changes
  // state.
  const auto bar = *shell_.fake().menu;
  menu_.on_event(event::PageLoaded{"other", "https://chat.example/chat.html"});
  bar.on_page_item(bar.submenus[0].entries[0].page_item);
  EXPECT_EQ(shell_.page("main")->evaluated.size(), 1u) << "another page's load changed nothing";

  // The page that built it shows another document: the bar stays, its clicks go nowhere.
  menu_.on_event(event::PageLoaded{"main", "https://chat.example/chat.html"});
  bar.on_page_item(bar.submenus[0].entries[0].page_item);
  bar.on_page_item(bar.submenus[0].entries[2].page_item);
  EXPECT_EQ(shell_.page("main")->evaluated.size(), 1u);
  EXPECT_EQ(shell_.fake().menu->submenus.size(), 1u);
}

// The same item may not appear twice in one menu, whether in a single append, in a prepend after
// it was added, or in the options of new.
TEST_F(Menus, NoItemStandsTwiceInAMenuAndNoMenuShowsMoreThanItsCap) {
  json menu = ok("new", {{"kind", "Submenu"}, {"options", {{"text", "Edit"}}}});
  json a = ok("new", {{"kind", "MenuItem"}, {"options", {{"id", "a"}}}});
  const std::string twice =
      "the item with resource id " + a["rid"].dump() + " is already in this menu";
  EXPECT_EQ(error("append", {{"rid", menu["rid"]}, {"items", {a, a}}}), twice);
  ok("append", {{"rid", menu["rid"]}, {"items", {a}}});
  EXPECT_EQ(error("prepend", {{"rid", menu["rid"]}, {"items", {a}}}), twice);
  EXPECT_EQ(error("new", {{"kind", "Submenu"}, {"options", {{"items", {a, a}}}}}), twice);

  // Submenus may be shared, and each place shows them again: two at each of 40 levels would
  // stand for 2^40 entries. The cap stops that long before, cheaply, whatever the sharing.
  json level = ok("new", {{"kind", "Submenu"}, {"options", {{"items", {a}}}}});
  std::string refused;
  for (int depth = 0; depth < 40 && refused.empty(); ++depth) {
    json left = ok("new", {{"kind", "Submenu"}, {"options", {{"items", {level}}}}});
    json right = ok("new", {{"kind", "Submenu"}, {"options", {{"items", {level}}}}});
    auto next = run("new", json{{"kind", "Submenu"}, {"options", {{"items", {left, right}}}}});
    if (!next.ok())
      refused = next.error();
    else
      level = next.value();
  }
  EXPECT_EQ(refused, "a menu holds at most 1000 entries, those of its submenus included");
  // What is drawn never passes the cap either.
  json bar = ok("new", {{"kind", "Menu"}, {"options", {{"items", {level}}}}});
  ok("set_as_app_menu", {{"rid", bar["rid"]}});
  std::size_t drawn = 0;
  // A recursive lambda passes itself as self to count every drawn entry and all of its children.
  auto count = [&](auto& self, const std::vector<platform::MenuEntry>& entries) -> void {
    for (const auto& e : entries) {
      ++drawn;
      self(self, e.children);
    }
  };
  for (const auto& submenu : shell_.fake().menu->submenus) count(count, submenu.entries);
  // The last accepted level draws more than 500 entries yet no more than the cap, so what is drawn
  // matches what was accepted.
  EXPECT_GT(drawn, 500u);
  EXPECT_LE(drawn, 1000u);
}

// Clearing the page's resources makes every rid unknown, but the drawn bar still reports its
// choices; a popup menu that nothing holds any more reports nothing.
TEST_F(Menus, TheBarOutlivesItsNumbersButClosedMenusReportNothing) {
  json menu = file_menu();
  ok("set_as_app_menu", {{"rid", menu["rid"]}});
  const auto bar = *shell_.fake().menu;
  // The page lets go of every number (as when it closes them, or at exit).
  shell_.page_resources("main")->clear();
  EXPECT_EQ(error("items", {{"rid", menu["rid"]}}),
            "no menu or menu item has the resource id " + menu["rid"].dump());
  bar.on_page_item(bar.submenus[0].entries[0].page_item);
  EXPECT_EQ(shell_.page("main")->evaluated.size(), 1u) << "the bar's items still report";

  // A popup menu that nothing holds any more reports nothing.
  json lone = ok(
      "new",
      {{"kind", "Menu"}, {"handler", 9}, {"options", {{"items", {{{"id", "x"}, {"text", "X"}}}}}}});
  ok("popup", {{"rid", lone["rid"]}, {"at", {{"Logical", {{"x", 5}, {"y", 6}}}}}});
  ASSERT_EQ(shell_.fake().popups.size(), 1u);
  const auto popup = shell_.fake().popups[0].second;
  EXPECT_EQ(popup.at, (platform::PixelPoint{5, 6}));
  ASSERT_EQ(popup.entries.size(), 1u);
  shell_.page_resources("main")->clear();
  popup.on_page_item(popup.entries[0].page_item);
  EXPECT_EQ(shell_.page("main")->evaluated.size(), 1u);
}

// With no window named, the popup goes to "main", and with no at it carries no point; a window
// that is not open and a window given as a number are both refused.
TEST_F(Menus, PopupsGoToTheNamedWindowAtThePointerUnlessToldWhere) {
  json menu = file_menu();
  ok("popup", {{"rid", menu["rid"]}, {"kind", "Menu"}});
  ASSERT_EQ(shell_.fake().popups.size(), 1u);
  EXPECT_EQ(shell_.fake().popups[0].first, "main");
  EXPECT_FALSE(shell_.fake().popups[0].second.at);
  EXPECT_EQ(error("popup", {{"rid", menu["rid"]}, {"window", "gone"}}),
            "no window is labelled \"gone\"");
  EXPECT_EQ(error("popup", {{"rid", menu["rid"]}, {"window", 1}}),
            "invalid args `window` for command `popup`: invalid type: integer `1`, expected a "
            "string");
  EXPECT_EQ(
      error("popup", {{"rid", menu["rid"]}, {"at", "middle"}}),
      "invalid args `at` for command `popup`: `at`: invalid type: string \"middle\", expected "
      "a position {x, y}");
  json item = ok("new", {{"kind", "MenuItem"}});
  // Only a Menu or a Submenu can be popped up.
  EXPECT_EQ(error("popup", {{"rid", item["rid"]}}), "only a Menu or a Submenu can pop up");
}

// create_default builds the same six submenus as the default model. Its Edit entries carry a
// platform command and an accelerator but an empty page_item, so choosing them sends no report to
// the page.
TEST_F(Menus, TheDefaultMenuIsTheMenuBarMorvaStartsWith) {
  json menu = ok("create_default", json::object());
  json subs = ok("items", {{"rid", menu["rid"]}, {"kind", "Menu"}});
  std::vector<std::string> titles;
  for (const auto& s : subs) titles.push_back(ok("text", {{"rid", s["rid"]}}).get<std::string>());
  EXPECT_EQ(titles, (std::vector<std::string>{"Morva", "File", "Edit", "View", "Window", "Help"}));
  ok("set_as_app_menu", {{"rid", menu["rid"]}});
  const auto& edit = shell_.fake().menu->submenus[2];
  ASSERT_FALSE(edit.entries.empty());
  EXPECT_EQ(edit.entries[0].command, platform::MenuCommand::kUndo);
  EXPECT_EQ(edit.entries[0].accelerator, "<Control>z");
  EXPECT_TRUE(edit.entries[0].page_item.empty());
}

// Once the calling page is closed, building anything is refused.
TEST_F(Menus, APageThatIsGoneCannotBuild) {
  shell_.close("main");
  EXPECT_EQ(error("new", {{"kind", "Menu"}}), "the calling page is gone");
}

}  // namespace
}  // namespace morva
