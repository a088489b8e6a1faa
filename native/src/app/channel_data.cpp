/*
 * Holds oversized payloads under random hex ids until the page they were made for fetches them
 * through the channel service. push stores under the lock, fetch rejects a missing or badly shaped
 * id before take looks it up, and take hands each payload out once.
 */
#include "app/channel_data.hpp"

#include <array>
#include <functional>

#include "base/try.hpp"

namespace morva {

std::expected<std::string, std::string> ChannelDataQueue::push(std::string page_label,
                                                               Reply payload) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<std::uint8_t, 16> bytes{};
  // A failed draw becomes push's error, with a prefix, and nothing is stored.
  MORVA_TRY(transform_error(random_(bytes), with_prefix("no id for a channel payload: ")));
  std::string id;
  id.reserve(bytes.size() * 2);
  // Each byte gives two digits, high nibble first: 0xA7 gives "a7".
  for (const std::uint8_t b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  std::lock_guard lock(mutex_);
  // A repeated id replaces the payload already stored under it.
  pending_.insert_or_assign(id, Pending{std::move(page_label), std::move(payload)});
  return id;
}

std::optional<Reply> ChannelDataQueue::take(std::string_view id, std::string_view page_label) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  // A wrong page label answers like an unknown id and leaves the entry in place.
  if (it == pending_.end() || it->second.page_label != page_label) return std::nullopt;
  Reply out = std::move(it->second.payload);
  pending_.erase(it);
  return out;
}

bool ChannelDataQueue::is_well_formed_id(std::string_view id) {
  if (id.size() != 32) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

ChannelDataService::ChannelDataService(std::shared_ptr<ChannelDataQueue> queue)
    : TableService({{"fetch", std::bind_front(&ChannelDataService::fetch, this)}}),
      queue_(std::move(queue)) {}

Answer ChannelDataService::fetch(const PageCall& call) {
  const std::string* id = find_header(call.headers, names::kChannelIdHeader);
  if (id == nullptr) return std::unexpected(std::string("missing channel id"));
  if (!ChannelDataQueue::is_well_formed_id(*id)) {
    return std::unexpected(std::string("invalid channel id"));
  }
  auto data = queue_->take(*id, call.webview_label);
  if (!data) return std::unexpected(std::string("data not found"));
  // The payload was encoded by a reply channel: it goes to the page as it is, failure or not.
  return std::move(*data);
}

}  // namespace morva
