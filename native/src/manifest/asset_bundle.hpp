#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morva {

// The web files compiled into the program: key ("/index.html") -> one Brotli stream, plus the
// content hashes a content security policy would need. The embedded table is generated at build
// time by native/tools/bundle_gen.cpp; build() makes the same table from memory.
//
// Lookup is a perfect hash (hash and displace): the key is hashed once, the hash picks a bucket,
// the bucket's pilot moves the hash to the key's slot, and one comparison with the entry in that
// slot decides. Entries are stored in slot order, so a slot is an index into them.
class AssetBundle {
 public:
  struct Entry {
    std::string_view key;                  // "/index.html"
    std::span<const std::uint8_t> stream;  // one complete Brotli stream
  };

  enum class HashKind { kScript, kStyle };
  struct CspHash {
    HashKind kind;
    std::string_view source;  // "'sha256-<base64>'"
  };
  // The hashes of the inline scripts of one HTML file.
  struct InlineHashes {
    std::string_view key;
    std::span<const std::string_view> hashes;
  };

  // What the generator emits, all of it constant data.
  struct Table {
    std::span<const Entry> entries;         // in slot order
    std::span<const std::uint32_t> pilots;  // one per bucket
    std::uint64_t seed = 0;
    std::span<const CspHash> hashes;  // the script hash list
    std::span<const InlineHashes> inline_hashes;
  };

  struct HashQuery {
    std::span<const CspHash> hashes;
    std::span<const std::string_view> inline_hashes;  // of the queried key; empty when none
  };

  // The inputs of build(): keys with their compressed streams, and the hashes.
  struct Contents {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    std::vector<std::pair<HashKind, std::string>> hashes;
    std::vector<std::pair<std::string, std::vector<std::string>>> inline_hashes;
  };

  AssetBundle() = default;
  constexpr explicit AssetBundle(const Table& table) : table_(table) {}

  // Lays out a bundle from memory, finding the perfect hash as the generator does. Fails only
  // when a key repeats.
  static std::expected<AssetBundle, std::string> build(Contents contents);

  // The decompressed bytes of `key`, or nullopt when it is absent or does not decompress. Each
  // call decompresses afresh.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // The script hash list with the inline-script hashes stored for `key`.
  HashQuery hashes_for(std::string_view key) const;

  const Table& table() const { return table_; }
  std::size_t size() const { return table_.entries.size(); }

  // The perfect hash. The generator links this class, so both sides use these very functions.
  static std::uint64_t hash_key(std::string_view key, std::uint64_t seed);
  static std::size_t bucket_of(std::uint64_t hash, std::size_t buckets);
  static std::size_t slot_of(std::uint64_t hash, std::uint32_t pilot, std::size_t slots);
  static std::size_t bucket_count(std::size_t entries);

 private:
  struct Storage;

  Table table_;
  // Holds the data of a bundle made by build(); the table points into it. Shared so that copies
  // stay cheap and valid.
  std::shared_ptr<const Storage> storage_;
};

// The bundle linked into this executable (defined by the generated bundle object).
const AssetBundle& embedded_bundle();

// The hosted chat page the start page of this executable's bundle navigates to (fixed with the
// bundle when the program is built).
std::string_view embedded_chat_url();

}  // namespace morva
