/*
 * Tests content_type, which picks a MIME type from a file's bytes and its name. The cases pin the
 * order of checks. A lowercase .svg name wins outright, then come the HTML signatures, then other
 * byte signatures. Only when none of these match does the suffix table decide, and an unknown
 * suffix gives text/html. check runs a table of name, content and expected type, and prints the
 * pair on failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "serving/content_type.hpp"

namespace morva::serving {
namespace {

// Views the text's bytes without copying; the view is valid only while the text lives, which holds
// for the literals in the tables and the local tar string below.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Case {
  std::string_view name;
  std::string_view content;
  std::string_view type;
};

void check(std::span<const Case> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(content_type(bytes(c.content), c.name), c.type)
        << "name=" << c.name << " content=" << c.content;
  }
}

TEST(ContentType, SvgByNameComesFirst) {
  using namespace std::string_view_literals;
  // The .svg name claims SVG even over HTML or PNG bytes. LOGO.SVG is not matched by name and
  // falls to the suffix table, where SVG is unknown and gives text/html.
  const Case cases[] = {
      {"logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"logo.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"logo.svg", "<html>", "image/svg+xml"},
      {"logo.svg", "\x89PNG\r\n\x1A\n"sv, "image/svg+xml"},
      // Without the name, the XML declaration decides.
      {"logo.xml", "<?xml version=\"1.0\"?><svg/>", "text/xml"},
      {"LOGO.SVG", "<svg/>", "text/html"},
  };
  check(cases);
}

// The HTML signatures: leading white space, any ASCII case, and a space or ">" after the tag.
TEST(ContentType, SniffsHtmlBeforeTheName) {
  // Leading space, tab, newline, carriage return and form feed are skipped, but a vertical tab is
  // not. The tag must be followed by a space or >, so <br/>, a bare <html at the end and <abbr>
  // fall through to the .css suffix.
  const Case cases[] = {
      {"main.js", "<!doctype html>\n<html>", "text/html"},
      {"MAIN.JS", "<!DOCTYPE HTML>", "text/html"},
      {"data.json", " \t\n\r\x0C<HtMl lang=\"en\">", "text/html"},
      {"a.css", "<p>hi</p>", "text/html"},
      {"a.css", "<B>bold", "text/html"},
      {"a.css", "<!-- note -->", "text/html"},
      {"a.css", "<br >", "text/html"},
      {"a.css", "<script>x</script>", "text/html"},
      {"a.css", "<iframe src=x>", "text/html"},
      // Not HTML: another tag that shares a prefix, a "/" or nothing after the tag, text first.
      {"a.css", "<abbr>", "text/css"},
      {"a.css", "<br/>", "text/css"},
      {"a.css", "<html", "text/css"},
      {"a.css", "x<html>", "text/css"},
      {"a.css", "\v<html>", "text/css"},
  };
  check(cases);
}

TEST(ContentType, KnowsCommonSignatures) {
  using namespace std::string_view_literals;
  // A zip whose bytes also contain the two member names shown gets the word-processing document
  // type instead of application/zip.
  const Case cases[] = {
      {"a.txt", "#!/bin/sh\necho", "text/x-shellscript"},
      {"a.txt", "%PDF-1.7", "application/pdf"},
      {"a.html", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"a.html", "\xFF\xD8\xFF\xE0"sv, "image/jpeg"},
      {"a.html", "GIF89a", "image/gif"},
      {"a.html", "RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
      {"a.html", "RIFF\x10\0\0\0WAVEfmt "sv, "audio/wav"},
      {"a.html", "\0\0\0\x18\x66typmp42"sv, "video/mp4"},
      {"a.html", "\0\0\0\x1C\x66typavif"sv, "image/avif"},
      {"a.html", "\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm"sv, "video/webm"},
      {"a.html", "OggS\0\2"sv, "audio/ogg"},
      {"a.html", "ID3\4\0"sv, "audio/mpeg"},
      {"a.html", "PK\x03\x04\x14\0\0\0"sv, "application/zip"},
      {"a.html", "PK\x03\x04 ... [Content_Types].xml ... word/document.xml"sv,
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"a.html", "\x1F\x8B\x08"sv, "application/gzip"},
      {"a.html", "wOF2\0\1\0\0"sv, "font/woff2"},
      {"a.html", "\0\1\0\0\0\x10"sv, "font/ttf"},
      {"a.html", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
      {"a.html", "\x7F\x45LF\2\1"sv, "application/x-executable"},
      {"a.html", "\0asm\1\0\0\0"sv, "application/wasm"},
      // Two-byte signatures alone do not claim ordinary text.
      {"a.txt", "BM is a car", "text/plain"},
      {"a.txt", "MZ", "text/plain"},
  };
  check(cases);
  // The tar signature is checked at offset 257, past every other signature, so 257 zero bytes pad
  // the input before ustar.
  const std::string tar = std::string(257, '\0') + "ustar";
  EXPECT_EQ(content_type(bytes(tar), "a.html"), "application/x-tar");
}

// Text without a signature falls through to the suffix, looked up case-sensitively.
TEST(ContentType, SuffixTable) {
  // The suffix is taken after the last dot, or is the whole name when there is none, so js matches
  // while Makefile and a. do not. Empty content skips every signature and reaches the table
  // directly.
  const Case cases[] = {
      {"a.bin", "x", "application/octet-stream"},
      {"a.css", "x", "text/css"},
      {"a.less", "x", "text/css"},
      {"a.sass", "x", "text/css"},
      {"a.styl", "x", "text/css"},
      {"a.csv", "x", "text/csv"},
      {"a.html", "x", "text/html"},
      {"a.ico", "x", "image/vnd.microsoft.icon"},
      {"a.js", "x", "text/javascript"},
      {"a.mjs", "x", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.mp4", "x", "video/mp4"},
      {"a.rtf", "x", "application/rtf"},
      {"a.txt", "x", "text/plain"},
      {"dir.v2/a.min.js", "x", "text/javascript"},
      // Unknown, differently cased, or no suffix at all: HTML.
      {"a.wasm", "x", "text/html"},
      {"a.CSS", "x", "text/html"},
      {"a.tar.gz", "x", "text/html"},
      {"js", "x", "text/javascript"},
      {"Makefile", "x", "text/html"},
      {"a.", "x", "text/html"},
      {"a.js", "", "text/javascript"},
  };
  check(cases);
}

}  // namespace
}  // namespace morva::serving
