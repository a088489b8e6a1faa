/*
 * Percent-decoding, UTF-8 checking and lossy UTF-8 repair, and ASCII case mapping over byte
 * strings. sequence_length alone judges each non-ASCII sequence. is_utf8 skips ASCII eight bytes
 * at a time before asking it. utf8_lossy walks byte by byte, copying whole sequences and putting
 * the replacement in place of each ill-formed subpart.
 */
#include "base/text.hpp"

#include <cstdint>
#include <cstring>

namespace morva {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0 with `consumed` set to the ill-formed
// subpart to replace.
std::size_t sequence_length(std::string_view s, std::size_t at, std::size_t& consumed) {
  const auto lead = static_cast<std::uint8_t>(s[at]);
  std::size_t need = 0;
  // lo and hi bound only the first continuation byte; the loop resets them afterwards. Leads 0xC0,
  // 0xC1, 0xF5 and up, and lone continuation bytes, take the last branch.
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2, hi = 0x9F;  // no surrogates
  } else if (lead == 0xF0) {
    need = 3, lo = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3, hi = 0x8F;  // nothing above U+10FFFF
  } else {
    consumed = 1;
    return 0;
  }
  std::size_t next = at + 1;
  for (std::size_t k = 0; k < need; ++k, ++next) {
    if (next >= s.size()) break;
    const auto b = static_cast<std::uint8_t>(s[next]);
    if (b < lo || b > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  // Example: E2 82 at the end of the text leaves next two past at, short of three, so consumed is
  // 2 and one replacement covers both bytes. E0 80 breaks at once, so consumed is 1. consumed is
  // never 0 on this path.
  if (next - at == need + 1) return need + 1;
  consumed = next - at;
  return 0;
}

// Skips a run of ASCII eight bytes at a time; replies are mostly ASCII.
std::size_t skip_ascii(std::string_view s, std::size_t at) {
  while (at + 8 <= s.size()) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + at, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
    at += 8;
  }
  return at;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test i + 2 < size makes sure both digits exist: a trailing "%4", or a "%zz", is copied
    // as it stands.
    const int hi = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int lo = hi >= 0 ? hex_value(text[i + 2]) : -1;
    if (lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      out += bytes[i++];
      continue;
    }
    std::size_t consumed = 0;
    if (const std::size_t n = sequence_length(bytes, i, consumed); n != 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(kReplacement);
      i += consumed;
    }
  }
  return out;
}

bool is_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while ((i = skip_ascii(bytes, i)) < bytes.size()) {
    // skip_ascii stops with fewer than eight bytes left, or at any word holding a high byte, so
    // the byte here may still be ASCII.
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t consumed = 0;
    const std::size_t n = sequence_length(bytes, i, consumed);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

}  // namespace morva
