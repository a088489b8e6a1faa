#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/names.hpp"
#include "calls/service.hpp"

namespace morva {

// Payloads too large to push into a page by script wait here until the page fetches them.
class ChannelDataQueue {
 public:
  std::uint32_t push(Reply payload);
  std::optional<Reply> take(std::uint32_t id);

 private:
  std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, Reply> pending_;
};

// The internal service behind the channel-data command: answers `fetch` with the payload whose
// id the call names in its channel-id header.
class ChannelDataService final : public Service {
 public:
  explicit ChannelDataService(std::shared_ptr<ChannelDataQueue> queue) : queue_(std::move(queue)) {}
  std::string_view name() const override { return names::kChannelServiceName; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }
  Handled handle(PageCall& call) override;

 private:
  std::shared_ptr<ChannelDataQueue> queue_;
};

}  // namespace morva
