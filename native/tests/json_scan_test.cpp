#include "bridge/json_scan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morva::bridge {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  out.append(piece);
  // Doubling: a handful of appends for millions of pieces.
  while (out.size() * 2 <= piece.size() * times) out.append(out);
  while (out.size() < piece.size() * times) out.append(piece);
  return times == 0 ? std::string() : out;
}

// An array of `n` copies of `element`.
std::string array_of(std::string_view element, std::size_t n) {
  std::string item(element);
  item += ',';
  std::string out = "[" + repeated(item, n);
  out.back() = ']';
  return out;
}

TEST(JsonScan, SyntaxErrorsAreTheReadersOwnTexts) {
  for (const char* text : {"", "{", "{\"a\":}", "[1,]", "\"\xff\"", "1 2", "nul"}) {
    SCOPED_TRACE(text);
    std::string parse_error;
    try {
      [[maybe_unused]] const auto parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
      parse_error = e.what();
    }
    EXPECT_FALSE(parse_error.empty());
    if (parse_error.empty()) continue;
    EXPECT_EQ(check_json(std::string_view(text), kCallJsonBounds), std::unexpected(parse_error));
    EXPECT_EQ(parse_bounded_json(std::string_view(text), kCallJsonBounds).error(), parse_error);
  }
}

TEST(JsonScan, TheTreeIsBuiltOnlyWithinTheBounds) {
  constexpr JsonBounds kSmall{.max_depth = 4, .max_tree_bytes = 64 * 1024};
  const std::string too_deep = "the JSON text nests deeper than 4 levels";
  const std::string too_large =
      "the JSON text is too large to read: its values would take more than 65536 bytes";
  struct Case {
    std::string text;
    std::string error;  // empty: within the bounds
  };
  const Case cases[] = {
      {"[[[[1]]]]", ""},
      {"[[[[[1]]]]]", too_deep},
      {R"({"a":{"b":{"c":{"d":{}}}}})", too_deep},
      {array_of("1", 1000), ""},
      // Numbers cost little; empty objects, members and long strings much more per byte.
      {array_of("1", 3000), too_large},
      {array_of("{}", 1000), too_large},
      {"[" + std::string(1, '"') + std::string(70 * 1024, 'x') + "\"]", too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto checked = check_json(std::string_view(c.text), kSmall);
    const auto parsed = parse_bounded_json(std::string_view(c.text), kSmall);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error();
      EXPECT_EQ(parsed, nlohmann::json::parse(c.text));
    } else {
      EXPECT_EQ(checked, std::unexpected(c.error));
      EXPECT_EQ(parsed, std::unexpected(c.error));
    }
  }
}

TEST(JsonScan, TheCallBoundsLetEveryRealCallThroughAndStopTheBombs) {
  // The largest real call: an image's pixels as numbers, as big as a request body may be.
  EXPECT_TRUE(check_json(array_of("255", 4 * 1024 * 1024), kCallJsonBounds).has_value());
  // Two million empty objects, six megabytes of text, would take some 150 MiB as a tree.
  EXPECT_FALSE(check_json(array_of("{}", 2'000'000), kCallJsonBounds).has_value());
  EXPECT_FALSE(check_json(repeated("[", 129) + repeated("]", 129), kCallJsonBounds).has_value());
}

}  // namespace
}  // namespace morva::bridge
