/*
 * Picks and names the image a paste reads, parses the clipboard world's messages, and queues the
 * pastes into one page. add starts the first paste, and later ones wait in order. next hands over
 * the next waiting paste, or clears busy when none waits.
 */
#include "platform/clipboard.hpp"

#include <nlohmann/json.hpp>

namespace morva::platform {
namespace {

struct ImageType {
  std::string_view type;
  std::string_view extension;
};

// Most wanted first: the types pages can show, PNG ahead of the rest.
constexpr ImageType kImageTypes[] = {
    {"image/png", "png"}, {"image/jpeg", "jpg"},  {"image/webp", "webp"},
    {"image/gif", "gif"}, {"image/avif", "avif"}, {"image/bmp", "bmp"},
};

}  // namespace

std::optional<std::string> choose_pasted_image_type(const std::vector<std::string>& offered) {
  for (const auto& image : kImageTypes) {
    // The outer loop follows kImageTypes' order, so an offer of JPEG then PNG yields "image/png",
    // spelled as the table has it.
    for (const auto& type : offered) {
      if (equals_ascii_ci(type, image.type)) return std::string(image.type);
    }
  }
  return std::nullopt;
}

std::string pasted_image_name(std::string_view image_type) {
  for (const auto& image : kImageTypes) {
    if (equals_ascii_ci(image_type, image.type)) return "image." + std::string(image.extension);
  }
  return "image";
}

std::optional<ClipboardMessage> read_clipboard_message(std::string_view text) {
  const auto message = nlohmann::json::parse(text, nullptr, false);
  // Invalid JSON parses, with exceptions off, to a discarded value, which is no object. Exactly
  // one key is required.
  if (!message.is_object() || message.size() != 1) return std::nullopt;
  if (const auto paste = message.find("paste"); paste != message.end() && paste->is_string()) {
    return PasteRequest{paste->get<std::string>()};
  }
  if (const auto copied = message.find("copied"); copied != message.end() && copied->is_string()) {
    return CopiedMarkup{copied->get<std::string>()};
  }
  return std::nullopt;
}

bool PasteQueue::add(std::string document) {
  if (!busy_) {
    busy_ = true;
    return true;
  }
  // With eight already waiting, the paste is dropped and still reports false.
  if (waiting_.size() < kMaxWaitingPastes) waiting_.push_back(std::move(document));
  return false;
}

std::optional<std::string> PasteQueue::next() {
  if (waiting_.empty()) {
    busy_ = false;
    return std::nullopt;
  }
  std::string document = std::move(waiting_.front());
  waiting_.pop_front();
  return document;
}

}  // namespace morva::platform
