#pragma once

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/names.hpp"
#include "base/random.hpp"
#include "calls/command_table.hpp"

namespace morva {

// Payloads too large to push into a page by script wait here until their page fetches them.
// Each has a random id and belongs to the page it was made for: no page can take another's by
// guessing or counting.
class ChannelDataQueue {
 public:
  explicit ChannelDataQueue(RandomSource random = system_random) : random_(std::move(random)) {}

  // Keeps `payload` for the page labelled `page_label`; the id to fetch it by (32 lower-case hex
  // digits), or why none could be drawn.
  std::expected<std::string, std::string> push(std::string page_label, Reply payload);
  // The payload with this id if it belongs to `page_label`; it is then gone. A payload of
  // another page stays where it is.
  std::optional<Reply> take(std::string_view id, std::string_view page_label);

  static bool is_well_formed_id(std::string_view id);

 private:
  struct Pending {
    std::string page_label;
    Reply payload;
  };
  RandomSource random_;
  std::mutex mutex_;
  std::map<std::string, Pending, std::less<>> pending_;
};

// The internal service behind the channel-data command: answers `fetch` with the payload whose
// id the call names in its channel-id header, if it belongs to the calling page.
class ChannelDataService final : public TableService {
 public:
  explicit ChannelDataService(std::shared_ptr<ChannelDataQueue> queue);
  std::string_view name() const override { return names::kChannelServiceName; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }

 private:
  Answer fetch(const PageCall& call);

  std::shared_ptr<ChannelDataQueue> queue_;
};

}  // namespace morva
