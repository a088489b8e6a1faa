// The host-side work of one private-scheme request (URI to path, lookup, decompression, content
// type, response) for each file of the embedded bundle.

#include <benchmark/benchmark.h>

#include <string>

#include "base/names.hpp"
#include "serving/asset_server.hpp"

namespace morva {
namespace {

void serve(benchmark::State& state, std::string uri) {
  const AssetBundle& bundle = embedded_bundle();
  const std::string origin(names::kPrivateOrigin);
  std::size_t bytes = 0;
  for (auto _ : state) {
    platform::Response response = serving::respond(bundle, origin, uri);
    bytes += response.body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

const bool kRegistered = [] {
  for (const auto& entry : embedded_bundle().table().entries) {
    const std::string uri = std::string(names::kPrivateOrigin) + std::string(entry.key);
    benchmark::RegisterBenchmark(("Serve" + std::string(entry.key)).c_str(), serve, uri);
  }
  // The window's first request: the bare origin.
  benchmark::RegisterBenchmark("Serve(root)", serve, std::string(names::kPrivateOrigin));
  return true;
}();

}  // namespace
}  // namespace morva
