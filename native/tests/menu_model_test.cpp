/*
 * Checks the plain menu model that needs no service or window. build_default_menu turns a package
 * identity, app settings and an app name into a MenuBar of titled submenus whose items carry a
 * command and a key equivalent; the first test flattens it into rows and compares them with a
 * fixed table. Helpers strip mnemonic ampersands from titles and join a verb with the app name,
 * and the About info is read from the identity and the packaging settings. to_spec then turns the
 * bar into what the platform draws, using linux_accelerator for each key, and the last test checks
 * which entries are hidden and which keys end up bound.
 */
#include "desktop/menu_model.hpp"

#include <gtest/gtest.h>

namespace morva::desktop {
namespace {

using platform::MenuCommand;

// Each test builds from this one identity; the dereference assumes "0.1.0" parses, and the About
// checks expect its first field back as the name and the version written back as "0.1.0".
PackageIdentity identity() {
  return {"Morva", *parse_semver("0.1.0"), "you", "A desktop app for the Morva chat", "morva"};
}

// One row per item: submenu, title, command, key, modifiers.
struct Row {
  std::string submenu;
  std::string title;
  MenuCommand command;
  std::string key;
  std::uint8_t modifiers;
  // Defaulted equality lets EXPECT_EQ compare whole vectors of rows field by field.
  bool operator==(const Row&) const = default;
};

// Lets gtest print a mismatching row; the command and the uint8_t modifiers are cast to int so
// they print as numbers rather than as characters.
std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << r.submenu << " / " << r.title << " [" << static_cast<int>(r.command) << "] "
             << r.key << "+" << static_cast<int>(r.modifiers);
}

// Every submenu and every item of the default bar must be enabled, and separators show up as rows
// with an empty title, kNone and no key.
TEST(MenuModel, TheDefaultMenuBarItemByItem) {
  const MenuBar bar = build_default_menu(identity(), AppSettings{}, "Morva");
  std::vector<Row> rows;
  for (const auto& sub : bar.submenus) {
    EXPECT_TRUE(sub.enabled);
    for (const auto& item : sub.items) {
      EXPECT_TRUE(item.enabled);
      // Rows are gathered in submenu order, then item order, so the table below also pins the
      // order of the menus.
      rows.push_back({sub.title, item.title, item.command, item.key.key, item.key.modifiers});
    }
  }
  using M = MenuCommand;
  // The Help submenu has no items and so adds no rows; it is checked on its own after the
  // comparison.
  const std::vector<Row> expected = {
      {"Morva", "About Morva", M::kAbout, "", 0},
      {"Morva", "", M::kNone, "", 0},
      {"Morva", "Services", M::kNone, "", 0},
      {"Morva", "", M::kNone, "", 0},
      {"Morva", "Hide Morva", M::kHide, "h", kCommand},
      {"Morva", "Hide Others", M::kHideOthers, "h", kOption | kCommand},
      {"Morva", "", M::kNone, "", 0},
      {"Morva", "Quit Morva", M::kQuit, "q", kCommand},
      {"File", "Close Window", M::kCloseWindow, "w", kCommand},
      {"Edit", "Undo", M::kUndo, "z", kCommand},
      {"Edit", "Redo", M::kRedo, "z", kShift | kCommand},
      {"Edit", "", M::kNone, "", 0},
      {"Edit", "Cut", M::kCut, "x", kCommand},
      {"Edit", "Copy", M::kCopy, "c", kCommand},
      {"Edit", "Paste", M::kPaste, "v", kCommand},
      {"Edit", "Select All", M::kSelectAll, "a", kCommand},
      {"View", "Toggle Full Screen", M::kToggleFullScreen, "f", kControl | kCommand},
      {"Window", "Minimize", M::kMinimize, "m", kCommand},
      {"Window", "Zoom", M::kZoom, "", 0},
      {"Window", "", M::kNone, "", 0},
      {"Window", "Close Window", M::kCloseWindow, "w", kCommand},
  };
  EXPECT_EQ(rows, expected);
  ASSERT_EQ(bar.submenus.size(), 6u);
  EXPECT_EQ(bar.submenus[5].title, "Help");
  EXPECT_TRUE(bar.submenus[5].items.empty());
  EXPECT_EQ(bar.submenus[4].id, kWindowMenuId);
  EXPECT_EQ(bar.submenus[5].id, kHelpMenuId);
  // Only the Window and Help submenus carry ids; the first four have empty ones.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(bar.submenus[i].id.empty());
}

// A single & is dropped and && stands for a literal &: "&&&x&" reads as "&&" giving "&", then "&x"
// giving "x", then a trailing lone "&" giving nothing, so "&x".
TEST(MenuModel, TitlesStripMnemonicsAndNameTheApp) {
  const std::pair<std::string_view, std::string_view> strips[] = {
      {"C&lose Window", "Close Window"},
      {"Fish && Chips", "Fish & Chips"},
      {"&&&x&", "&x"},
      {"&", ""},
      {"", ""},
  };
  for (const auto& [in, out] : strips) EXPECT_EQ(strip_mnemonics(in), out) << in;
  EXPECT_EQ(app_item_title("About", "Morva"), "About Morva");
  // An empty app name leaves the verb alone, with no trailing space.
  EXPECT_EQ(app_item_title("Quit", ""), "Quit");
  // Only the ends are trimmed.
  EXPECT_EQ(app_item_title("Hide", "  Morva  "), "Hide   Morva");
  // With no app name, the first and last items of the app submenu read just "About" and "Quit".
  const MenuBar unnamed = build_default_menu(identity(), AppSettings{}, "");
  EXPECT_EQ(unnamed.submenus[0].items[0].title, "About");
  EXPECT_EQ(unnamed.submenus[0].items.back().title, "Quit");
}

TEST(MenuModel, AboutInfoComesFromTheIdentityAndPackaging) {
  AppSettings settings;
  MenuBar bar = build_default_menu(identity(), settings, "Morva");
  EXPECT_EQ(bar.about.name, "Morva");
  EXPECT_EQ(bar.about.version, "0.1.0");
  EXPECT_FALSE(bar.about.copyright.has_value());
  EXPECT_FALSE(bar.about.authors.has_value());
  EXPECT_FALSE(bar.about.icon.has_value());
  settings.packaging.copyright = "(c) Morva";
  settings.packaging.publisher = "Morva Team";
  // The bar is built again so the changed packaging values are read.
  bar = build_default_menu(identity(), settings, "Morva");
  EXPECT_EQ(bar.about.copyright, "(c) Morva");
  EXPECT_EQ(bar.about.authors, std::vector<std::string>{"Morva Team"});
}

// kCommand becomes <Control>, kOption <Alt> and kShift <Shift>, with Shift written before Control;
// Control plus Command on "f" becomes F11.
TEST(MenuModel, LinuxAcceleratorsAndWhatIsDrawn) {
  const std::pair<KeyEquivalent, std::string> accels[] = {
      {{"q", kCommand}, "<Control>q"},
      {{"z", kShift | kCommand}, "<Shift><Control>z"},
      {{"h", kOption | kCommand}, "<Alt><Control>h"},
      {{"f", kControl | kCommand}, "F11"},
      // Hide binds no key: Ctrl+H stays the page's.
      {{"h", kCommand}, ""},
      {{"h", kShift | kCommand}, "<Shift><Control>h"},
      {{"", 0}, ""},
  };
  for (const auto& [key, accel] : accels) EXPECT_EQ(linux_accelerator(key), accel) << accel;

  // The drawn spec keeps all six submenus; Services and Hide Others are drawn hidden, and bound
  // lists every shown entry that is not a separator, so Hide Morva appears with no key and the
  // empty Help menu adds nothing.
  const auto spec = to_spec(build_default_menu(identity(), AppSettings{}, "Morva"));
  ASSERT_EQ(spec.submenus.size(), 6u);
  std::vector<std::string> hidden;
  std::vector<std::pair<std::string, std::string>> bound;
  for (const auto& sub : spec.submenus) {
    for (const auto& entry : sub.entries) {
      if (!entry.shown) hidden.push_back(entry.title);
      if (entry.shown && !entry.separator) bound.emplace_back(entry.title, entry.accelerator);
    }
  }
  EXPECT_EQ(hidden, (std::vector<std::string>{"Services", "Hide Others"}));
  // The keys the drawn bar binds, menu by menu.
  EXPECT_EQ(bound, (std::vector<std::pair<std::string, std::string>>{
                       {"About Morva", ""},
                       {"Hide Morva", ""},
                       {"Quit Morva", "<Control>q"},
                       {"Close Window", "<Control>w"},
                       {"Undo", "<Control>z"},
                       {"Redo", "<Shift><Control>z"},
                       {"Cut", "<Control>x"},
                       {"Copy", "<Control>c"},
                       {"Paste", "<Control>v"},
                       {"Select All", "<Control>a"},
                       {"Toggle Full Screen", "F11"},
                       {"Minimize", "<Control>m"},
                       {"Zoom", ""},
                       {"Close Window", "<Control>w"},
                   }));
  EXPECT_EQ(spec.about.name, "Morva");
  EXPECT_EQ(spec.about.version, "0.1.0");
}

}  // namespace
}  // namespace morva::desktop
