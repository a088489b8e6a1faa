#pragma once

#include <chrono>
#include <string_view>

namespace morva::webview {

// Started without a network, the window keeps its loading screen; the move to the chat page is
// tried again when the network comes back, and otherwise after growing pauses: 2 s, 4 s, 8 s …
// at most a minute apart.
std::chrono::milliseconds reconnect_delay(unsigned attempt);

// Whether a failed load is the start page's move to the chat page to the chat page, to be tried
// again: only while the page has never left the start page, so a chat page that navigates somewhere
// and fails is left alone.
bool should_retry_move_to_chat(std::string_view failed_url, std::string_view chat_url,
                               bool left_start_page);

}  // namespace morva::webview
