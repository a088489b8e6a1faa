#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace morva {

// Started without a network, a window keeps its loading screen: its start page's move to the
// chat page is tried again, later each time, and at once when the network comes back, until it
// commits. Main thread only.
class ChatReconnect {
 public:
  using FindPage = std::function<std::shared_ptr<platform::Page>(const std::string& label)>;

  ChatReconnect(platform::Platform& platform, std::string chat_url, FindPage find_page)
      : platform_(platform), chat_url_(std::move(chat_url)), find_page_(std::move(find_page)) {}

  // A document committed in the window `label`: once it is not the start page, nothing is
  // retried there again.
  void committed(const std::string& label, const std::string& url);
  // A load in `label` failed: when it was the move to the chat page, it is tried again later.
  void failed(const std::string& label, const std::string& url);
  // Every window still waiting tries again now.
  void network_available();

 private:
  struct State {
    bool left_start_page = false;
    bool pending = false;
    unsigned attempt = 0;
    // Tells a retry that is still due from one a later failure or the network replaced.
    unsigned generation = 0;
  };

  void retry(const std::string& label, unsigned generation);

  platform::Platform& platform_;
  std::string chat_url_;
  FindPage find_page_;
  std::map<std::string, State> windows_;
};

}  // namespace morva
