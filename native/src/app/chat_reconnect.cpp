/*
 * Tracks, per window, whether the start page was left and whether a retry waits. failed posts one
 * delayed retry tagged with a new generation, and network_available runs waiting ones at once.
 * retry drops stale ones, then replaces the start page's location with the chat URL.
 */
#include "app/chat_reconnect.hpp"

#include "base/json_text.hpp"
#include "base/names.hpp"
#include "webview/reconnect.hpp"

namespace morva {

void ChatReconnect::committed(const std::string& label, const std::string& url) {
  if (!url.starts_with(names::kPrivateOrigin)) windows_[label].left_start_page = true;
}

void ChatReconnect::failed(const std::string& label, const std::string& url) {
  auto& r = windows_[label];
  if (r.pending || !webview::should_retry_move_to_chat(url, chat_url_, r.left_start_page)) return;
  r.pending = true;
  // A retry run early by network_available clears pending, so the delayed one later finds it
  // cleared and stops.
  const unsigned generation = ++r.generation;
  platform_.post_after(webview::reconnect_delay(r.attempt++),
                       [this, label, generation] { retry(label, generation); });
}

void ChatReconnect::network_available() {
  for (auto& [label, r] : windows_) {
    if (r.pending) retry(label, r.generation);
  }
}

void ChatReconnect::retry(const std::string& label, unsigned generation) {
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second.pending || it->second.generation != generation) return;
  it->second.pending = false;
  if (it->second.left_start_page) return;
  // As the start page itself moves on: replacing its entry, so the chat page is the only one
  // in the window's history.
  if (const auto page = find_page_(label)) {
    page->evaluate_script("location.replace(" + json_quote(chat_url_) + ")");
  }
}

}  // namespace morva
