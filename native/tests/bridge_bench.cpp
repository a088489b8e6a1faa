// Host-side cost of one page call on each path: read the call, check its key, route it to a
// handler that answers at once, and encode the reply for the page.
#include <benchmark/benchmark.h>

#include "bridge/bridge.hpp"
#include "bridge/reply_encoding.hpp"

namespace morva::bridge {
namespace {

constexpr std::string_view kKey = "0123456789abcdefghij";

// Runs posted work at once, as the main loop does for work posted from the main thread.
class ImmediateLoop final : public platform::MainLoop {
 public:
  void post(std::function<void()> work) override { work(); }
  void post_after(std::chrono::milliseconds, std::function<void()> work) override { work(); }
};

class CountingPage final : public platform::Page {
 public:
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  std::string committed_url() const override { return "https://chat.example/chat.html"; }
  void evaluate_script(const std::string& script) override {
    benchmark::DoNotOptimize(script.data());
    ++evaluated;
  }
  void reload() override {}
  void close_window() override {}
  std::string label_ = "main";
  benchmark::IterationCount evaluated = 0;
};

class CountingResponder final : public platform::Responder {
 public:
  void respond(platform::Response response) override {
    benchmark::DoNotOptimize(response.body.data());
    ++responses;
  }
  benchmark::IterationCount responses = 0;
};

struct Host {
  ImmediateLoop loop;
  std::shared_ptr<CountingPage> page = std::make_shared<CountingPage>();
  Bridge bridge{{std::string(kKey), "sealsealsealsealseal"}, loop, [](PageCall call) {
                  call.reply->ok(nlohmann::json("Hello, Ada! You've been greeted!"));
                }};
};

platform::SchemeRequest greet_request() {
  const std::string body = R"({"name":"Ada"})";
  return {"POST",
          "ipc://localhost/greet",
          {{"Origin", "morva://localhost"},
           {"Content-Type", "application/json"},
           {"Morva-Callback", "3362453051"},
           {"Morva-Error", "1128390617"},
           {"Morva-Invoke-Key", std::string(kKey)},
           {"Accept", "*/*"},
           {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15"}},
          Bytes(body.begin(), body.end())};
}

std::string greet_message() {
  return R"({"cmd":"greet","callback":3362453051,"error":1128390617,"options":{"customProtocolIpcBlocked":true},)"
         R"("payload":{"name":"Ada"},"__MORVA_DOCUMENT__":"0123456789abcdef0123456789abcdef",)"
         R"("__MORVA_INVOKE_KEY__":")" +
         std::string(kKey) + R"("})";
}

void BM_SchemeCall(benchmark::State& state) {
  Host host;
  auto responder = std::make_shared<CountingResponder>();
  for (auto _ : state) {
    // Making the request stands in for the backend's reading of it, which the bridge consumes.
    host.bridge.handle_scheme_request(host.page, greet_request(), responder);
  }
  if (responder->responses != state.iterations()) state.SkipWithError("a call went unanswered");
}
BENCHMARK(BM_SchemeCall);

void BM_MessageCall(benchmark::State& state) {
  Host host;
  const std::string text = greet_message();
  const platform::IpcMessage message{
      .text = text,
      .too_large = false,
      .sender = {.committed_url = "https://chat.example/chat.html", .generation = 1}};
  for (auto _ : state) host.bridge.handle_message(host.page, message);
  if (host.page->evaluated != state.iterations()) state.SkipWithError("a call went unanswered");
}
BENCHMARK(BM_MessageCall);

// Reading alone, without the key check, routing or reply.
void BM_ReadSchemeCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_scheme_call(greet_request()));
}
BENCHMARK(BM_ReadSchemeCall);

void BM_ReadMessageCall(benchmark::State& state) {
  const std::string text = greet_message();
  for (auto _ : state) benchmark::DoNotOptimize(read_message_call(text));
}
BENCHMARK(BM_ReadMessageCall);

// The long-reply encoding alone: a 64 KiB object through JSON.parse.
void BM_LongMessageReply(benchmark::State& state) {
  std::string json = "{\"k\":\"" + std::string(64 * 1024, 'x') + "\"}";
  const Reply reply{Reply::Kind::kJson, json, {}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(callback_script(reply, 1, 2, "0123456789abcdef0123456789abcdef"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_LongMessageReply);

}  // namespace
}  // namespace morva::bridge
