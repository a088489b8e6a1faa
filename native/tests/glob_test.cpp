#include "manifest/glob.hpp"

#include <gtest/gtest.h>

namespace morva {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool matches;
};

const Case kCases[] = {
    // Whole text, letter case significant.
    {"main", "main", true},
    {"main", "Main", false},
    {"main", "main2", false},
    {"main", "xmain", false},
    {"", "", true},
    {"", "a", false},
    // "*": any run, the empty run and "/" included.
    {"*", "", true},
    {"*", "any/thing", true},
    {"ma*", "ma", true},
    {"ma*n", "main", true},
    {"ma*n", "mai", false},
    {"*a*b*", "xaxxbx", true},
    {"*a*b*", "xbxa", false},
    {"https://*", "https://example.com/a", true},
    {"https://*", "HTTPS://example.com", false},
    {"https://*", "http://example.com", false},
    // "?": exactly one character, a multi-byte one counting as one.
    {"m?in", "main", true},
    {"m?in", "min", false},
    {"m?in", "maain", false},
    {"?", "é", true},
    {"??", "é", false},
    // Bracket classes.
    {"win[0-9]", "win7", true},
    {"win[0-9]", "wina", false},
    {"win[!0-9]", "wina", true},
    {"win[!0-9]", "win7", false},
    {"[abc]", "b", true},
    {"[abc]", "d", false},
    {"[]]", "]", true},
    {"[!]]", "]", false},
    {"[!]]", "x", true},
    {"[a-]", "-", true},
    {"[-a]", "-", true},
    {"[a-c-e]", "-", true},
    {"[a-c-e]", "d", false},
    {"[z-a]", "m", false},
    {"[*?]", "*", true},
    {"[*?]", "a", false},
    {"[é]", "é", true},
    {"[!é]", "e", true},
    // "**" as a whole component: any run, and "**/" also no component at all.
    {"**", "a/b/c", true},
    {"**/c", "c", true},
    {"**/c", "a/b/c", true},
    {"**/c", "a/bc", false},
    {"a/**/c", "a/c", true},
    {"a/**/c", "a/x/y/c", true},
    {"a/**", "a/", true},
    {"a/**", "a/b/c", true},
    {"a/**", "a", false},
    // Bytes that are not UTF-8 are characters of their own.
    {"?", "\xff", true},
    {"\xff", "\xff", true},
    {"\xff", "\xfe", false},
};

TEST(Glob, MatchesTheWholeTextByTheShellRules) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    auto glob = Glob::parse(c.pattern);
    EXPECT_TRUE(glob) << c.pattern << ": " << glob.error();
    if (!glob) continue;
    EXPECT_EQ(glob->matches(c.text), c.matches) << "pattern " << c.pattern << ", text " << c.text;
  }
}

TEST(Glob, RefusesMalformedPatterns) {
  for (const char* pattern :
       {"[", "[abc", "[]", "[!]", "a[b-", "***", "a***b", "a**", "**b", "a/**b", "x**/y"}) {
    auto glob = Glob::parse(pattern);
    ASSERT_FALSE(glob) << pattern;
    EXPECT_NE(glob.error().find(pattern), std::string::npos) << glob.error();
  }
}

struct PathCase {
  const char* pattern;
  const char* path;
  bool literal_dot;  // components that begin with "." need a literal "."
  bool matches;
};

const PathCase kPathCases[] = {
    // "*" and "?" stay inside one component; only "**" crosses "/".
    {"/home/u/*", "/home/u/a.txt", true, true},
    {"/home/u/*", "/home/u/d/a.txt", true, false},
    {"/home/u/*", "/home/u/", true, true},
    {"/home/u?a", "/home/u/a", true, false},
    {"/home/u[/]a", "/home/u/a", true, false},
    {"/home/u[!x]a", "/home/u/a", true, false},
    {"/home/u/*.txt", "/home/u/d/x.txt", true, false},
    {"/home/u/**", "/home/u/d/e/x.txt", true, true},
    {"/home/u/**/*.txt", "/home/u/x.txt", true, true},
    {"/home/u/**/*.txt", "/home/u/d/e/x.txt", true, true},
    {"/home/u/**/*.txt", "/home/u/d/e/x.png", true, false},
    // ASCII letters in either case; other letters exactly.
    {"/Home/U/*.TXT", "/home/u/a.txt", true, true},
    {"/home/[a-c]", "/home/B", true, true},
    {"/home/[!a-c]", "/home/B", true, false},
    {"/home/é", "/home/É", true, false},
    // Hidden components: only a literal "." reaches them when asked.
    {"/home/u/*", "/home/u/.ssh", true, false},
    {"/home/u/*", "/home/u/.ssh", false, true},
    {"/home/u/?ssh", "/home/u/.ssh", true, false},
    {"/home/u/[.]ssh", "/home/u/.ssh", true, false},
    {"/home/u/.*", "/home/u/.ssh", true, true},
    {"/home/u/**", "/home/u/.ssh/id", true, false},
    {"/home/u/**", "/home/u/.ssh/id", false, true},
    {"/home/u/**/id", "/home/u/.ssh/id", true, false},
    {"/home/u/**/id", "/home/u/d/.ssh/id", true, false},
    {"/home/u/**/id", "/home/u/d/.ssh/id", false, true},
    {"/home/u/.ssh/*", "/home/u/.ssh/id", true, true},
    {"/home/u/*", "/home/u/a.b", true, true},  // a dot inside a name is no leading dot
};

TEST(Glob, PathRulesKeepWildcardsInsideComponents) {
  for (const auto& c : kPathCases) {
    SCOPED_TRACE(c.pattern);
    auto glob = Glob::parse(c.pattern);
    EXPECT_TRUE(glob) << c.pattern << ": " << glob.error();
    if (!glob) continue;
    EXPECT_EQ(glob->matches_path(c.path, {.literal_leading_dot = c.literal_dot}), c.matches)
        << "pattern " << c.pattern << ", path " << c.path << ", literal dot " << c.literal_dot;
  }
}

TEST(Glob, TextRulesIgnoreComponents) {
  // The same patterns as text: "*" crosses "/", case counts and hidden names are plain text.
  for (const auto& [pattern, text, matches] : std::initializer_list<Case>{
           {"/home/u/*", "/home/u/d/a.txt", true},
           {"/home/u/*", "/home/u/.ssh", true},
           {"/Home/U/*.TXT", "/home/u/a.txt", false},
           {"/home/u?a", "/home/u/a", true},
       }) {
    SCOPED_TRACE(pattern);
    auto glob = Glob::parse(pattern);
    EXPECT_TRUE(glob);
    if (!glob) continue;
    EXPECT_EQ(glob->matches(text), matches) << pattern << " / " << text;
  }
}

}  // namespace
}  // namespace morva
