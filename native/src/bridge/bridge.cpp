#include "bridge/bridge.hpp"

namespace morva::bridge {

Bridge::Bridge(std::string invoke_key, platform::MainLoop& loop, Route route, FindPage find_page)
    : invoke_key_(std::move(invoke_key)),
      loop_(loop),
      route_(std::move(route)),
      find_page_(std::move(find_page)) {}

void Bridge::handle_scheme_request(const std::string&, platform::SchemeRequest,
                                   std::shared_ptr<platform::Responder> responder) {
  platform::Response r;
  r.status = 500;
  r.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}};
  responder->respond(std::move(r));
}

void Bridge::handle_message(const std::string&, std::string) {}

}  // namespace morva::bridge
