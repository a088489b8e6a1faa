/*
 * Keeps web files as Brotli streams behind a minimal perfect hash. build() tries seeds 0 to 63
 * with try_layout, which buckets the key hashes and finds for each bucket a pilot that sends its
 * keys to free slots. The pilots and the slot-ordered entries become a Table of spans into shared
 * Storage. get() repeats the hash, bucket and slot steps, compares one key and decompresses in
 * 4096-byte chunks.
 */
#include "manifest/asset_bundle.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <set>

namespace morva {
namespace {

// Size of each input slice and of the output window in get().
constexpr std::size_t kWindow = 4096;

// Enough attempts to place any bucket of distinct hashes many times over; running out means two
// keys hash alike under this seed, and the next seed separates them.
constexpr std::uint32_t kMaxPilot = 1u << 20;
constexpr std::uint64_t kMaxSeeds = 64;

std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Maps a 64-bit value onto [0, n) without a division.
std::size_t reduce(std::uint64_t x, std::size_t n) {
  // Takes the high 64 bits of x × n: for n = 6, x = 2^63 gives 3, and every result stays below n.
  return static_cast<std::size_t>((static_cast<unsigned __int128>(x) * n) >> 64);
}

struct Layout {
  std::uint64_t seed = 0;
  std::vector<std::uint32_t> pilots;
  std::vector<std::size_t> slot_to_file;
};

// Hash and displace: place the fullest buckets first, each with the smallest pilot that sends
// all its keys to free, distinct slots.
std::optional<Layout> try_layout(const std::vector<std::string_view>& keys, std::uint64_t seed) {
  const std::size_t n = keys.size();
  const std::size_t buckets = AssetBundle::bucket_count(n);
  std::vector<std::uint64_t> hashes(n);
  std::vector<std::vector<std::size_t>> members(buckets);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = AssetBundle::hash_key(keys[i], seed);
    members[AssetBundle::bucket_of(hashes[i], buckets)].push_back(i);
  }
  std::vector<std::size_t> order(buckets);
  std::iota(order.begin(), order.end(), 0);
  // Fullest first, ties in bucket order: the generator and the program must agree on it.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (members[a].size() != members[b].size()) return members[a].size() > members[b].size();
    return a < b;
  });

  // Every slot starts at n, the mark for a free slot, since real file indexes stay below n.
  Layout layout{seed, std::vector<std::uint32_t>(buckets, 0), std::vector<std::size_t>(n, n)};
  std::vector<std::size_t> slots;
  for (std::size_t b : order) {
    // Buckets are sorted fullest first, so the first empty one means every remaining bucket is
    // empty too.
    if (members[b].empty()) break;
    bool placed = false;
    for (std::uint32_t pilot = 0; pilot < kMaxPilot && !placed; ++pilot) {
      slots.clear();
      placed = true;
      for (std::size_t i : members[b]) {
        const std::size_t s = AssetBundle::slot_of(hashes[i], pilot, n);
        // A pilot fails if a slot is already held by an earlier bucket or is hit twice by this
        // bucket's own keys.
        if (layout.slot_to_file[s] != n ||
            std::find(slots.begin(), slots.end(), s) != slots.end()) {
          placed = false;
          break;
        }
        slots.push_back(s);
      }
      if (placed) {
        layout.pilots[b] = pilot;
        for (std::size_t k = 0; k < slots.size(); ++k)
          layout.slot_to_file[slots[k]] = members[b][k];
      }
    }
    // No pilot below kMaxPilot fits this bucket, so the whole seed is abandoned and build() tries
    // the next one.
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

struct AssetBundle::Storage {
  Contents contents;
  std::vector<Entry> entries;
  std::vector<std::uint32_t> pilots;
  std::vector<CspHash> hashes;
  std::vector<std::vector<std::string_view>> inline_views;
  std::vector<InlineHashes> inline_hashes;
};

std::uint64_t AssetBundle::hash_key(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ mix64(seed);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return mix64(h);
}

std::size_t AssetBundle::bucket_of(std::uint64_t hash, std::size_t buckets) {
  return reduce(hash, buckets);
}

std::size_t AssetBundle::slot_of(std::uint64_t hash, std::uint32_t pilot, std::size_t slots) {
  return reduce(mix64(hash ^ (0x9e3779b97f4a7c15ULL * (pilot + 1ULL))), slots);
}

// Roughly two entries per bucket: 10 entries give 6 buckets, and 0 entries still give 1.
std::size_t AssetBundle::bucket_count(std::size_t entries) { return entries / 2 + 1; }

std::expected<AssetBundle, std::string> AssetBundle::build(Contents contents) {
  auto storage = std::make_shared<Storage>();
  // The contents move into heap storage first, so the string views and spans taken below stay
  // valid however the returned bundle is moved or copied.
  storage->contents = std::move(contents);
  Storage& s = *storage;

  std::vector<std::string_view> keys;
  std::set<std::string_view> seen;
  for (const auto& [key, stream] : s.contents.files) {
    // Two equal keys hash alike under every seed and would always collide, so a repeat is rejected
    // before any layout is tried.
    if (!seen.insert(key).second) return std::unexpected("duplicate asset key: " + key);
    keys.push_back(key);
  }

  std::optional<Layout> layout;
  for (std::uint64_t seed = 0; !layout && seed < kMaxSeeds; ++seed) layout = try_layout(keys, seed);
  if (!layout) return std::unexpected(std::string("no perfect hash found for the asset keys"));

  for (std::size_t file : layout->slot_to_file) {
    const auto& [key, stream] = s.contents.files[file];
    s.entries.push_back(Entry{key, stream});
  }
  s.pilots = std::move(layout->pilots);
  for (const auto& [kind, source] : s.contents.hashes) s.hashes.push_back(CspHash{kind, source});
  for (const auto& [key, list] : s.contents.inline_hashes) {
    s.inline_views.emplace_back(list.begin(), list.end());
  }
  for (std::size_t i = 0; i < s.inline_views.size(); ++i) {
    s.inline_hashes.push_back(InlineHashes{s.contents.inline_hashes[i].first, s.inline_views[i]});
  }

  // The table's spans point into storage, and keeping storage_ with the bundle keeps them valid;
  // copies share it.
  AssetBundle bundle(Table{s.entries, s.pilots, layout->seed, s.hashes, s.inline_hashes});
  bundle.storage_ = std::move(storage);
  return bundle;
}

std::optional<std::vector<std::uint8_t>> AssetBundle::get(std::string_view key) const {
  const auto& entries = table_.entries;
  if (entries.empty()) return std::nullopt;
  const std::uint64_t h = hash_key(key, table_.seed);
  const std::uint32_t pilot = table_.pilots[bucket_of(h, table_.pilots.size())];
  const Entry& entry = entries[slot_of(h, pilot, entries.size())];
  // Every key, present or not, lands on some slot; this one comparison is what rejects an absent
  // key.
  if (entry.key != key) return std::nullopt;

  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  // Stored streams carry no size; their own length is a cheap first guess of the output's.
  std::vector<std::uint8_t> out;
  out.reserve(entry.stream.size());
  std::array<std::uint8_t, kWindow> window;
  std::span<const std::uint8_t> rest = entry.stream;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = rest.data();
  for (;;) {
    // Input is fed in slices of at most kWindow bytes, and a new slice is taken only once the
    // decoder has used up the last one.
    if (avail_in == 0 && !rest.empty()) {
      next_in = rest.data();
      avail_in = std::min(rest.size(), kWindow);
      rest = rest.subspan(avail_in);
    }
    std::size_t avail_out = window.size();
    std::uint8_t* next_out = window.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), window.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean it is not the one complete stream we stored.
        if (avail_in != 0 || !rest.empty()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (rest.empty()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // The output window was full: loop again with an empty window, keeping any unused input.
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

AssetBundle::HashQuery AssetBundle::hashes_for(std::string_view key) const {
  // Every query gets the whole script hash list; only the inline list depends on the key, where
  // the first stored entry for it wins, or it stays empty.
  HashQuery query{table_.hashes, {}};
  for (const auto& entry : table_.inline_hashes) {
    if (entry.key == key) {
      query.inline_hashes = entry.hashes;
      break;
    }
  }
  return query;
}

}  // namespace morva
