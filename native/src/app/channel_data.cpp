#include "app/channel_data.hpp"

#include <charconv>

namespace morva {

std::uint32_t ChannelDataQueue::push(Reply payload) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  pending_.emplace(id, std::move(payload));
  return id;
}

std::optional<Reply> ChannelDataQueue::take(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return std::nullopt;
  Reply out = std::move(it->second);
  pending_.erase(it);
  return out;
}

Handled ChannelDataService::handle(PageCall& call) {
  if (call.command != "fetch") return Handled::kNo;
  const std::string* id_text = find_header(call.headers, names::kChannelIdHeader);
  std::uint32_t id = 0;
  if (id_text == nullptr) {
    call.reply->fail("missing channel id");
    return Handled::kYes;
  }
  auto [end, ec] = std::from_chars(id_text->data(), id_text->data() + id_text->size(), id);
  if (ec != std::errc() || end != id_text->data() + id_text->size()) {
    call.reply->fail("invalid channel id");
    return Handled::kYes;
  }
  auto data = queue_->take(id);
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
    case Reply::Kind::kError:
      call.reply->fail_value(nlohmann::json::parse(data->json));
      break;
  }
  return Handled::kYes;
}

}  // namespace morva
