/*
 * Checks AssetBundle on contents built in the test: lookup through the perfect hash, refusal of
 * duplicate keys, refusal of streams that do not decompress cleanly, and the per-key hash query.
 * It then checks the bundle and window icon embedded at build time against their fixed keys, sizes
 * and bytes, the start page's structure and the icon's pixels. A local SHA-256 and Base64 helper,
 * itself checked against known vectors, recomputes main.js's digest to compare with the
 * generator's hash list.
 */
#include "manifest/asset_bundle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "brotli_fixture.hpp"
#include "manifest/app_manifest.hpp"

namespace morva {
namespace {

using testing::brotli;

// A missing entry becomes "<absent>", so a failed comparison prints something readable instead of
// an empty string.
std::string text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<absent>");
}

// SHA-256 and Base64, only to check the generator's script hash against the served bytes.
std::string sha256_base64(std::string_view data) {
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  // The running hash state, which each 64-byte block below updates.
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string m(data);
  // The message length in bits, appended after the padding.
  const std::uint64_t bits = data.size() * 8;
  // One 0x80 byte, then zeros until the length is 56 mod 64, which leaves 8 bytes for the bit
  // count. "abc" becomes 3 + 1 + 52 + 8 = 64 bytes, one block, and the empty string becomes 1 + 55
  // + 8.
  m += '\x80';
  while (m.size() % 64 != 56) m += '\0';
  // The bit count is written big-endian, most significant byte first.
  for (int i = 7; i >= 0; --i) m += static_cast<char>(bits >> (i * 8));
  for (std::size_t at = 0; at < m.size(); at += 64) {
    std::uint32_t w[64];
    // The first 16 words are the block's bytes read big-endian. The cast to uint8_t keeps a
    // negative char from sign-extending into the upper bits.
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int j = 0; j < 4; ++j) w[i] = (w[i] << 8) | static_cast<std::uint8_t>(m[at + 4 * i + j]);
    }
    // The other 48 words are mixed from earlier ones. uint32_t sums wrap modulo 2^32, which the
    // hash relies on.
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 =
          std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The eight working variables, a to h, live in a[0] to a[7].
    std::uint32_t a[8];
    std::copy(h, h + 8, a);
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 = a[7] +
                               (std::rotr(a[4], 6) ^ std::rotr(a[4], 11) ^ std::rotr(a[4], 25)) +
                               ((a[4] & a[5]) ^ (~a[4] & a[6])) + k[i] + w[i];
      const std::uint32_t t2 = (std::rotr(a[0], 2) ^ std::rotr(a[0], 13) ^ std::rotr(a[0], 22)) +
                               ((a[0] & a[1]) ^ (a[0] & a[2]) ^ (a[1] & a[2]));
      // Shifting a[0..6] up into a[1..7] moves every variable along one place. Then a[4] becomes
      // the old d plus t1, and a[0] becomes t1 plus t2.
      std::copy_backward(a, a + 7, a + 8);
      a[4] += t1;
      a[0] = t1 + t2;
    }
    // Each block's result is added into the running state, not stored over it.
    for (int i = 0; i < 8; ++i) h[i] += a[i];
  }
  std::string digest;
  // The digest is the eight state words written big-endian, 32 bytes in all.
  for (std::uint32_t v : h) {
    for (int i = 3; i >= 0; --i) digest += static_cast<char>(v >> (i * 8));
  }
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes at a time fill 24 bits, which are written as four 6-bit symbols. The 32-byte
  // digest ends in a 2-byte group, so one '=' closes it and the result has 44 characters.
  for (std::size_t i = 0; i < digest.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint8_t>(digest[i]) << 16;
    if (i + 1 < digest.size()) n |= static_cast<std::uint8_t>(digest[i + 1]) << 8;
    if (i + 2 < digest.size()) n |= static_cast<std::uint8_t>(digest[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < digest.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < digest.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

TEST(AssetBundle, Sha256HelperMatchesTheStandardVectors) {
  EXPECT_EQ(sha256_base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  EXPECT_EQ(sha256_base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

// Every key is found through the perfect hash and nothing else is, for tables of every size up
// to a realistic web root; near misses of a key (case, prefix, suffix) are absent.
TEST(AssetBundle, PerfectHashFindsEveryKeyAndOnlyThem) {
  // Sizes run from one key to 300, and each size gets its own table.
  for (std::size_t n : {1u, 2u, 3u, 5u, 17u, 64u, 300u}) {
    SCOPED_TRACE("n=" + std::to_string(n));
    AssetBundle::Contents contents;
    for (std::size_t i = 0; i < n; ++i) {
      // Keys spread over seven directories, so many share a prefix; i = 9 gives "/dir2/file9.js".
      const std::string key = "/dir" + std::to_string(i % 7) + "/file" + std::to_string(i) + ".js";
      contents.files.emplace_back(key, brotli("content of " + key));
    }
    auto bundle = AssetBundle::build(contents);
    EXPECT_TRUE(bundle.has_value()) << bundle.error();
    // Without a bundle, the lookups below have nothing to look in, so this size is skipped once
    // the failure is recorded.
    if (!bundle) continue;
    EXPECT_EQ(bundle->size(), n);
    for (const auto& [key, stream] : contents.files) {
      EXPECT_EQ(text(bundle->get(key)), "content of " + key) << "n=" << n;
    }
    // The misses are the empty string, the root, changed case, a dropped extension, an added
    // space, a missing leading slash and an unrelated path.
    for (std::string_view miss : {"", "/", "/dir0/file0.JS", "/dir0/file0", "/dir0/file0.js ",
                                  "dir0/file0.js", "/nothing.html"}) {
      EXPECT_FALSE(bundle->get(miss).has_value()) << "n=" << n << " key=" << miss;
    }
  }
}

TEST(AssetBundle, EmptyBundleAndRepeatedKeys) {
  // A default-constructed bundle and one built from no contents both answer absent.
  const AssetBundle empty;
  EXPECT_FALSE(empty.get("/index.html").has_value());
  auto built = AssetBundle::build({});
  ASSERT_TRUE(built.has_value());
  EXPECT_FALSE(built->get("/index.html").has_value());

  AssetBundle::Contents twice;
  twice.files.emplace_back("/a.js", brotli("1"));
  twice.files.emplace_back("/a.js", brotli("2"));
  // The same key given twice fails the whole build, and the error names that key.
  auto repeated = AssetBundle::build(std::move(twice));
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error(), "duplicate asset key: /a.js");
}

// A stream that does not decompress to completion counts as absent.
TEST(AssetBundle, DecompressesAcrossWindowsAndRejectsBrokenStreams) {
  std::string big;
  // At least 200,000 bytes of decimal numbers. i is converted to unsigned for the product, so it
  // wraps modulo 2^32.
  for (int i = 0; big.size() < 200'000; ++i) big += std::to_string(i * 2654435761u) + ",";
  const auto good = brotli("hello");
  auto truncated = brotli(big);
  // A stream cut in half, a good stream with one stray byte after it, no bytes at all and
  // uncompressed bytes must all come back absent. An empty text compressed properly comes back
  // present and empty.
  truncated.resize(truncated.size() / 2);
  auto trailing = good;
  trailing.push_back(0x00);

  AssetBundle::Contents contents;
  contents.files = {{"/big.txt", brotli(big)},     {"/empty.txt", brotli("")},
                    {"/truncated.txt", truncated}, {"/trailing.txt", trailing},
                    {"/nothing.txt", {}},          {"/plain.txt", {'h', 'e', 'l', 'l', 'o'}}};
  auto bundle = AssetBundle::build(std::move(contents));
  ASSERT_TRUE(bundle.has_value());
  EXPECT_EQ(text(bundle->get("/big.txt")), big);
  EXPECT_EQ(text(bundle->get("/empty.txt")), "");
  for (auto key : {"/truncated.txt", "/trailing.txt", "/nothing.txt", "/plain.txt"}) {
    EXPECT_FALSE(bundle->get(key).has_value()) << key;
  }
}

TEST(AssetBundle, HashQueryGivesTheListAndTheKeysInlineHashes) {
  AssetBundle::Contents contents;
  contents.files.emplace_back("/index.html", brotli("<p>"));
  // The bundle-wide hash list comes back for every key in its given order. Inline hashes come back
  // only for the key they were listed under.
  contents.hashes = {{AssetBundle::HashKind::kScript, "'sha256-a'"},
                     {AssetBundle::HashKind::kStyle, "'sha256-b'"}};
  contents.inline_hashes = {{"/index.html", {"'sha256-c'", "'sha256-d'"}}};
  auto bundle = AssetBundle::build(std::move(contents));
  ASSERT_TRUE(bundle.has_value());

  const auto copy = *bundle;  // copies share the built data
  auto query = copy.hashes_for("/index.html");
  ASSERT_EQ(query.hashes.size(), 2u);
  EXPECT_EQ(query.hashes[0].kind, AssetBundle::HashKind::kScript);
  EXPECT_EQ(query.hashes[0].source, "'sha256-a'");
  EXPECT_EQ(query.hashes[1].kind, AssetBundle::HashKind::kStyle);
  EXPECT_EQ(std::vector<std::string_view>(query.inline_hashes.begin(), query.inline_hashes.end()),
            (std::vector<std::string_view>{"'sha256-c'", "'sha256-d'"}));
  // A key without inline hashes still gets both bundle-wide hashes.
  EXPECT_TRUE(copy.hashes_for("/main.js").inline_hashes.empty());
  EXPECT_EQ(copy.hashes_for("/main.js").hashes.size(), 2u);
}

// The bundle built from src/ with the default chat address.
TEST(EmbeddedBundle, HoldsTheFiveFilesAsSingleBrotliStreams) {
  const AssetBundle& bundle = embedded_bundle();
  std::vector<std::string_view> keys;
  // The raw streams in the table are checked here, before any decompression.
  for (const auto& entry : bundle.table().entries) {
    SCOPED_TRACE(entry.key);
    keys.push_back(entry.key);
    EXPECT_FALSE(entry.stream.empty());
    if (entry.stream.empty()) continue;
    EXPECT_EQ(entry.stream[0], 0x1B) << entry.key << ": not a 22-bit window";
  }
  // Sorted so that the comparison does not depend on the table's order.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string_view>{"/assets/javascript.svg", "/assets/shell.svg",
                                                 "/index.html", "/main.js", "/styles.css"}));

  // Decompressed sizes of the built files, in bytes. An edit that changes a file's length has to
  // change them too.
  const std::pair<std::string_view, std::size_t> sizes[] = {{"/index.html", 805},
                                                            {"/main.js", 541},
                                                            {"/styles.css", 1679},
                                                            {"/assets/javascript.svg", 995},
                                                            {"/assets/shell.svg", 2599}};
  for (auto [key, size] : sizes) {
    SCOPED_TRACE(key);
    auto bytes = bundle.get(key);
    EXPECT_TRUE(bytes.has_value()) << key;
    if (!bytes) continue;
    EXPECT_EQ(bytes->size(), size) << key;
  }
  // The SVG's last decompressed byte must not be a newline.
  EXPECT_NE(bundle.get("/assets/javascript.svg")->back(), '\n');
}

TEST(EmbeddedBundle, ScriptHashListHoldsTheDigestOfMainJsOnly) {
  const AssetBundle& bundle = embedded_bundle();
  auto query = bundle.hashes_for("/index.html");
  ASSERT_EQ(query.hashes.size(), 1u);
  EXPECT_EQ(query.hashes[0].kind, AssetBundle::HashKind::kScript);
  // The expected source is rebuilt from the served bytes: 'sha256-' and the Base64 digest of
  // main.js, in single quotes as a Content-Security-Policy hash source is written.
  EXPECT_EQ(query.hashes[0].source, "'sha256-" + sha256_base64(text(bundle.get("/main.js"))) + "'");
  EXPECT_TRUE(query.inline_hashes.empty());
  // Both the query and the table are checked, so no key carries inline hashes.
  EXPECT_TRUE(bundle.table().inline_hashes.empty());
}

TEST(EmbeddedBundle, StartPageSendsTheWindowToTheChatPage) {
  const std::string page = text(embedded_bundle().get("/index.html"));
  ASSERT_EQ(page.size(), 805u);
  // The default chat address, which must appear in both the meta refresh and the script.
  const std::string url = "https://morva.app/chat.html";

  // The parts in document order; each must follow the previous one.
  const std::string parts[] = {
      "<!doctype html>\n",
      "<html lang=\"en\">",
      "<head>",
      "<meta charset=\"UTF-8\"",
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"",
      "<meta http-equiv=\"refresh\" content=\"0; url=" + url + "\"",
      "<title>Morva</title>",
      "<style>",
      "html, body {",
      "margin: 0;",
      "height: 100%;",
      "background: #000;",
      "color: #e8c45a;",
      "font-family: 'Inter', system-ui, -apple-system, Segoe UI, Roboto, sans-serif;",
      "display: flex;",
      "align-items: center;",
      "justify-content: center;",
      "}",
      ".load { font-size: 15px; letter-spacing: .02em; opacity: .85; }",
      "</style>",
      "</head>",
      "<body>",
      "<p class=\"load\">Loading Morva\u2026</p>",
      "<script>",
      "//",
      "window.location.replace(\"" + url + "\");",
      "</script>",
      "</body>",
      "</html>\n",
  };
  // at moves past each part it finds, so a part found only before the previous one fails the
  // order.
  std::size_t at = 0;
  for (const auto& part : parts) {
    const std::size_t found = page.find(part, at);
    // A part that is missing is reported, and the next ones are looked for after the last found.
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part;
    if (found == std::string::npos) continue;
    at = found + part.size();
  }
  // Ending exactly at the page's size means nothing follows the final "</html>\n".
  EXPECT_EQ(at, page.size());
  EXPECT_TRUE(page.starts_with("<!doctype html>"));

  // One line ends, two-space indentation, one script without attributes, and nothing loaded.
  EXPECT_EQ(page.find('\r'), std::string::npos);
  EXPECT_EQ(page.find('\t'), std::string::npos);
  // The loading text must use the single ellipsis character, not three dots.
  EXPECT_EQ(page.find("Morva..."), std::string::npos);
  // No attribute loads anything, the script tag carries no attributes, and the chat address
  // placeholder has been filled in.
  for (auto absent : {"src=", "href=", "<link", "<img", "<script ", "%MORVA_CHAT_URL%"}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  std::size_t line_start = 0;
  while (line_start < page.size()) {
    // On an empty line the first non-space is its '\n', so the count is 0.
    const std::size_t spaces = page.find_first_not_of(' ', line_start) - line_start;
    EXPECT_EQ(spaces % 2, 0u) << page.substr(line_start, 40);
    const std::size_t end = page.find('\n', line_start);
    // The page ends with a newline, so the loop also stops once line_start reaches the page's end.
    if (end == std::string::npos) break;
    line_start = end + 1;
  }
}

// The icon decoded from icons/32x32.png at build time: green letters on black inside transparent
// corners, as straight RGBA rows from the top.
TEST(EmbeddedWindowIcon, IsTheWordmarkAsRgba) {
  const WindowIcon icon = default_window_icon();
  // 32 × 32 pixels at four bytes each gives 4096 bytes.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  const auto pixel = [&](std::size_t x, std::size_t y) {
    // Rows are width pixels long, and each pixel holds R, G, B and A in that order.
    const std::uint8_t* p = &icon.rgba[(y * icon.width + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // All four corners must be fully transparent.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(pixel(x, y)[3], 0);
  EXPECT_EQ(pixel(16, 3), (std::array<int, 4>{0, 0, 0, 255}));
  int green = 0;
  for (std::size_t y = 0; y < 32; ++y) {
    for (std::size_t x = 0; x < 32; ++x) {
      const auto [r, g, b, a] = pixel(x, y);
      // A pixel counts as green when it is opaque and its g is over 150, over r + 80 and over b +
      // 40. More than 20 such pixels are needed.
      if (a == 255 && g > 150 && g > r + 80 && g > b + 40) ++green;
    }
  }
  EXPECT_GT(green, 20);
}

}  // namespace
}  // namespace morva
