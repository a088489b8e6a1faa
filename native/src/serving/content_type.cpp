/*
 * Decides a Content-Type from a file's leading bytes, and falls back on the file name's suffix.
 * sniff_content_type tries HTML first, then the container formats whose type needs a second field,
 * then two-letter signatures guarded by extra checks, then the flat signature table in order; the
 * first match wins. All byte tests go through has_at, which stops at the end of the data.
 * content_type skips sniffing for names ending in ".svg" and ignores a "text/plain" result. Names
 * with no entry in the suffix table get text/html.
 */
#include "serving/content_type.hpp"

#include <utility>

#include "base/text.hpp"

namespace morva::serving {
namespace {

using ByteView = std::span<const std::uint8_t>;

// The first test keeps size() - offset from wrapping when offset is past the end. Empty magic at
// any offset up to size() matches.
bool has_at(ByteView bytes, std::size_t offset, std::string_view magic) {
  if (bytes.size() < offset || bytes.size() - offset < magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (bytes[offset + i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

// Only the first `limit` bytes are searched, and a match must fit inside them. With limit 64,
// "webm" at offset 60 counts (60 + 4 = 64), but at offset 61 it does not.
bool contains(ByteView bytes, std::size_t limit, std::string_view needle) {
  const std::size_t end = bytes.size() < limit ? bytes.size() : limit;
  for (std::size_t at = 0; at + needle.size() <= end; ++at) {
    if (has_at(bytes, at, needle)) return true;
  }
  return false;
}

// The HTML signatures of the MIME sniffing rules: optional leading white space, one of these tag
// openings in any ASCII case, then a space or ">".
bool is_html(ByteView bytes) {
  static constexpr std::string_view kOpenings[] = {"<!DOCTYPE HTML",
                                                   "<HTML",
                                                   "<HEAD",
                                                   "<SCRIPT",
                                                   "<IFRAME",
                                                   "<H1",
                                                   "<DIV",
                                                   "<FONT",
                                                   "<TABLE",
                                                   "<A",
                                                   "<STYLE",
                                                   "<TITLE",
                                                   "<B",
                                                   "<BODY",
                                                   "<BR",
                                                   "<P",
                                                   "<!--"};
  // Skips the leading white space bytes: tab, line feed, form feed, carriage return and space.
  std::size_t start = 0;
  while (start < bytes.size() &&
         (bytes[start] == 0x09 || bytes[start] == 0x0A || bytes[start] == 0x0C ||
          bytes[start] == 0x0D || bytes[start] == 0x20)) {
    ++start;
  }
  for (std::string_view opening : kOpenings) {
    // start never passes size(), so this cannot wrap. Data that is all white space leaves 0 bytes
    // and skips every opening.
    if (bytes.size() - start <= opening.size()) continue;  // the terminating byte is required
    bool same = true;
    for (std::size_t i = 0; i < opening.size() && same; ++i) {
      // The input byte is upper-cased and compared with the upper-case opening, so "<!doctype
      // html>" matches.
      same = ascii_upper(static_cast<char>(bytes[start + i])) == opening[i];
    }
    const std::uint8_t after = bytes[start + opening.size()];
    // The byte after the opening must be a space or '>'. "<p>" matches, but "<br/>" does not,
    // because '/' follows "<BR" and 'R' follows "<B".
    if (same && (after == 0x20 || after == 0x3E)) return true;
  }
  return false;
}

// ISO base media files name their kind in the brand after "ftyp".
std::string_view iso_media_type(ByteView bytes) {
  // The brand is the four bytes after "ftyp" at offset 4. Brands not listed here fall through to
  // video/mp4, and "3gp" matches any brand that starts with those three bytes.
  if (has_at(bytes, 8, "avif") || has_at(bytes, 8, "avis")) return "image/avif";
  if (has_at(bytes, 8, "heic") || has_at(bytes, 8, "heix") || has_at(bytes, 8, "mif1")) {
    return "image/heif";
  }
  if (has_at(bytes, 8, "M4A ")) return "audio/mp4";
  if (has_at(bytes, 8, "qt  ")) return "video/quicktime";
  if (has_at(bytes, 8, "3gp")) return "video/3gpp";
  return "video/mp4";
}

// Office documents and other zip-based formats name themselves near the start of the archive.
std::string_view zip_type(ByteView bytes) {
  constexpr std::size_t kLook = 8192;
  // A zip local header's file name begins at offset 30. When that name is the 8-byte "mimetype",
  // the stored text begins at 38.
  if (has_at(bytes, 30, "mimetype")) {
    if (has_at(bytes, 38, "application/epub+zip")) return "application/epub+zip";
    if (has_at(bytes, 38, "application/vnd.oasis.opendocument.text")) {
      return "application/vnd.oasis.opendocument.text";
    }
    if (has_at(bytes, 38, "application/vnd.oasis.opendocument.spreadsheet")) {
      return "application/vnd.oasis.opendocument.spreadsheet";
    }
    if (has_at(bytes, 38, "application/vnd.oasis.opendocument.presentation")) {
      return "application/vnd.oasis.opendocument.presentation";
    }
  }
  // The markers are searched only in the first 8192 bytes. word/ is tried before xl/ and ppt/, so
  // an archive holding more than one gets the first of these, and one holding none is plain
  // application/zip.
  if (contains(bytes, kLook, "[Content_Types].xml") || contains(bytes, kLook, "_rels/.rels")) {
    if (contains(bytes, kLook, "word/")) {
      return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    }
    if (contains(bytes, kLook, "xl/")) {
      return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    }
    if (contains(bytes, kLook, "ppt/")) {
      return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    }
  }
  return "application/zip";
}

// One table entry: `magic` must appear at `offset` for the data to be `type`.
struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// Plain prefix signatures, tried in order after HTML and the container formats.
constexpr Signature kSignatures[] = {
    // Text with a signature of its own.
    {0, "<?xml"sv, "text/xml"},
    {0, "#!"sv, "text/x-shellscript"},
    {0, "%PDF-"sv, "application/pdf"},
    {0, "%!PS-Adobe-"sv, "application/postscript"},
    {0, "{\\rtf"sv, "application/rtf"},
    // Images.
    {0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    {0, "GIF87a"sv, "image/gif"},
    {0, "GIF89a"sv, "image/gif"},
    {0, "II*\0"sv, "image/tiff"},
    {0, "MM\0*"sv, "image/tiff"},
    {0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    {0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    {0, "\xFF\x0A"sv, "image/jxl"},
    {0, "\0\0\0\x0CJXL \r\n\x87\n"sv, "image/jxl"},
    // Audio and video.
    {0, "ID3"sv, "audio/mpeg"},
    {0, "\xFF\xFB"sv, "audio/mpeg"},
    {0, "\xFF\xF3"sv, "audio/mpeg"},
    {0, "\xFF\xF2"sv, "audio/mpeg"},
    {0, "OggS"sv, "audio/ogg"},
    {0, "fLaC"sv, "audio/flac"},
    {0, "MThd"sv, "audio/midi"},
    {0, "FLV\x01"sv, "video/x-flv"},
    // Archives.
    {0, "\x1F\x8B"sv, "application/gzip"},
    {0, "BZh"sv, "application/x-bzip2"},
    {0, "\xFD\x37zXZ\0"sv, "application/x-xz"},
    {0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    {0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    {0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    {0, "MSCF"sv, "application/vnd.ms-cab-compressed"},
    {257, "ustar"sv, "application/x-tar"},
    // Fonts.
    {0, "wOFF"sv, "font/woff"},
    {0, "wOF2"sv, "font/woff2"},
    {0, "\0\1\0\0\0"sv, "font/ttf"},
    {0, "OTTO"sv, "font/otf"},
    {0, "ttcf"sv, "font/collection"},
    // Office documents of the compound-file kind.
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    // Executables and data.
    {0, "\x7F\x45LF"sv, "application/x-executable"},
    {0, "\0asm"sv, "application/wasm"},
    {0, "\xFE\xED\xFA\xCE"sv, "application/x-mach-binary"},
    {0, "\xFE\xED\xFA\xCF"sv, "application/x-mach-binary"},
    {0, "\xCE\xFA\xED\xFE"sv, "application/x-mach-binary"},
    {0, "\xCF\xFA\xED\xFE"sv, "application/x-mach-binary"},
    {0, "dex\n"sv, "application/vnd.android.dex"},
    {0, "SQLite format 3\0"sv, "application/vnd.sqlite3"},
};

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes) {
  // HTML is tested first, so a page that starts with "<!--" is never matched by a later signature.
  if (is_html(bytes)) return "text/html";

  // Zip, RIFF, FORM, ftyp and the 0x1A45DFA3 header are checked before the table because their
  // type depends on a second field.
  if (has_at(bytes, 0, "PK\x03\x04")) return zip_type(bytes);
  // A RIFF file of another form type falls through to the later tests.
  if (has_at(bytes, 0, "RIFF")) {
    if (has_at(bytes, 8, "WEBP")) return "image/webp";
    if (has_at(bytes, 8, "WAVE")) return "audio/wav";
    if (has_at(bytes, 8, "AVI ")) return "video/x-msvideo";
  }
  if (has_at(bytes, 0, "FORM") && (has_at(bytes, 8, "AIFF") || has_at(bytes, 8, "AIFC"))) {
    return "audio/aiff";
  }
  if (has_at(bytes, 4, "ftyp")) return iso_media_type(bytes);
  if (has_at(bytes, 0, "\x1A\x45\xDF\xA3")) {
    // "webm" within the first 64 bytes gives WebM; otherwise the file is Matroska.
    return contains(bytes, 64, "webm") ? "video/webm" : "video/x-matroska";
  }
  // Two-letter signatures alone would claim text files; their headers' reserved bytes must agree.
  if (has_at(bytes, 0, "BM") && bytes.size() >= 14 &&
      has_at(bytes, 6, std::string_view("\0\0\0\0", 4))) {
    return "image/bmp";
  }
  // "MZ" counts only with at least 64 bytes, so short text that happens to start "MZ" is not
  // claimed.
  if (has_at(bytes, 0, "MZ") && bytes.size() >= 64) {
    return "application/vnd.microsoft.portable-executable";
  }

  // Table order decides when entries overlap, and the tar entry at offset 257 needs at least 262
  // bytes.
  for (const Signature& signature : kSignatures) {
    if (has_at(bytes, signature.offset, signature.magic)) return signature.type;
  }
  // nullopt lets content_type fall back on the suffix.
  return std::nullopt;
}

std::string_view content_type_for_suffix(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kSuffixes[] = {
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  // The suffix comparison is case-sensitive. "STYLE.CSS" looks up "CSS", has no entry and becomes
  // text/html, as does "a.tar.gz" through "gz". A name with no dot is looked up whole, so "js"
  // gives text/javascript.
  const std::size_t dot = name.rfind('.');
  const std::string_view suffix = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (const auto& [known, type] : kSuffixes) {
    if (suffix == known) return type;
  }
  return "text/html";
}

std::string_view content_type(std::span<const std::uint8_t> bytes, std::string_view name) {
  // SVG often begins with "<?xml", which the table would call text/xml, so SVG names go straight
  // to the suffix table. The ".svg" test is case-sensitive.
  if (!name.ends_with(".svg")) {
    if (auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain") {
      return *sniffed;
    }
  }
  return content_type_for_suffix(name);
}

}  // namespace morva::serving
