/*
 * Works out the pause before the next try of the move to the chat page, and whether a failed load
 * is that move, so that it is tried again.
 */
#include "webview/reconnect.hpp"

#include <algorithm>

namespace morva::webview {

std::chrono::milliseconds reconnect_delay(unsigned attempt) {
  constexpr std::chrono::milliseconds kFirst{2000};
  constexpr std::chrono::milliseconds kMost{60000};
  // Returning here also keeps 1 << attempt from overflowing an int on a large attempt count.
  // Attempt 2, for example, gives 2000 ms · 4 = 8000 ms.
  if (attempt >= 5) return kMost;  // 2 s · 2^5 is past the cap already
  return std::min(kFirst * (1 << attempt), kMost);
}

bool should_retry_move_to_chat(std::string_view failed_url, std::string_view chat_url,
                               bool left_start_page) {
  return !left_start_page && !chat_url.empty() && failed_url == chat_url;
}

}  // namespace morva::webview
