#include "base/text.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "base/placeholders.hpp"

namespace morva {
namespace {

TEST(Text, PercentDecoding) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"%6Dain.js", "main.js"}, {"%6d%6D", "mm"}, {"a%2Fb", "a/b"},
      {"%zz", "%zz"},           {"%4", "%4"},     {"%", "%"},
      {"%%41", "%A"},           {"a+b", "a+b"},   {"%E2%80%A6", "\xE2\x80\xA6"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

TEST(Text, AsciiCaseLeavesEveryOtherByteAlone) {
  EXPECT_EQ(ascii_lower("Content-TYPE/Json_9"), "content-type/json_9");
  EXPECT_EQ(ascii_upper("pt_br.utf-8@z"), "PT_BR.UTF-8@Z");
  // Not a letter in ASCII, whatever a locale would make of it: "É" in UTF-8, and Latin-1's "É".
  EXPECT_EQ(ascii_lower("\xC3\x89\xC9I"), "\xC3\x89\xC9i");
  EXPECT_EQ(ascii_upper("\xC3\xA9\xE9i"), "\xC3\xA9\xE9I");
}

TEST(Placeholders, ValuesWinOverSharedNamesAndUnknownOnesStay) {
  EXPECT_EQ(fill_placeholders("a(__TEMPLATE_x__, __TEMPLATE_x__)", {{"x", "1"}}), "a(1, 1)");
  EXPECT_EQ(fill_placeholders("w[__TEMPLATE_bridge_object__]"), "w[\"__MORVA_INTERNALS__\"]");
  EXPECT_EQ(fill_placeholders("__TEMPLATE_bridge_object__", {{"bridge_object", "mine"}}), "mine");
  EXPECT_EQ(fill_placeholders("__TEMPLATE_nothing__ __TEMPLATE_open"),
            "__TEMPLATE_nothing__ __TEMPLATE_open");
  // A value is put in as it is, never read for placeholders itself.
  EXPECT_EQ(fill_placeholders("__TEMPLATE_a__", {{"a", "__TEMPLATE_b__"}, {"b", "no"}}),
            "__TEMPLATE_b__");
}

TEST(Text, Utf8LossyReplacesEachMaximalSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\x80", r},
      {"\xFF", r},
      {"\xC0\x80", r + r},                  // overlong lead
      {"\xE0\x80\x80", r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xE2\x82\x41", r + "A"},            // truncated, then ASCII
      {"\xF0\x9F\x98", r},                  // truncated at the end
      {"a\xC3", "a" + r},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out);
    EXPECT_EQ(is_utf8(in), in == out) << in;
  }
}

}  // namespace
}  // namespace morva
