#include "app/channel_data.hpp"

#include <array>

#include "base/try.hpp"

namespace morva {

std::expected<std::string, std::string> ChannelDataQueue::push(std::string page_label,
                                                               Reply payload) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<std::uint8_t, 16> bytes{};
  MORVA_TRY(transform_error(random_(bytes), with_prefix("no id for a channel payload: ")));
  std::string id;
  id.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  std::lock_guard lock(mutex_);
  pending_.insert_or_assign(id, Pending{std::move(page_label), std::move(payload)});
  return id;
}

std::optional<Reply> ChannelDataQueue::take(std::string_view id, std::string_view page_label) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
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

Handled ChannelDataService::handle(PageCall& call) {
  if (call.command != "fetch") return Handled::kNo;
  const std::string* id = find_header(call.headers, names::kChannelIdHeader);
  if (id == nullptr) {
    call.reply->fail("missing channel id");
    return Handled::kYes;
  }
  if (!ChannelDataQueue::is_well_formed_id(*id)) {
    call.reply->fail("invalid channel id");
    return Handled::kYes;
  }
  auto data = queue_->take(*id, call.webview_label);
  if (!data) {
    call.reply->fail("data not found");
    return Handled::kYes;
  }
  switch (data->kind) {
    case Reply::Kind::kBytes:
      call.reply->ok_bytes(std::move(data->bytes));
      break;
    case Reply::Kind::kJson:
      call.reply->ok_json_text(std::move(data->json));
      break;
    // An error payload was encoded by the reply channel, so it is valid JSON text already.
    case Reply::Kind::kError:
      call.reply->fail_value(nlohmann::json::parse(data->json));
      break;
  }
  return Handled::kYes;
}

}  // namespace morva
