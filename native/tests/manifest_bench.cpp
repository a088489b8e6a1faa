// The per-call checks of the permission table and the glob patterns behind it.

#include <benchmark/benchmark.h>

#include <string>

#include "manifest/glob.hpp"
#include "manifest/permission_table.hpp"

namespace morva {
namespace {

// The router asks the table once per call: a granted command from the main window, a command of
// no namespace, and a granted command from a page that is not Morva's own.
void BM_PermissionLookup(benchmark::State& state, std::string command, Origin origin) {
  auto table = make_permission_table();
  if (!table) {
    state.SkipWithError(table.error().c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(table->lookup(command, "main", "main", origin));
  }
}
BENCHMARK_CAPTURE(BM_PermissionLookup, granted, std::string("plugin:window|title"),
                  Origin::local());
BENCHMARK_CAPTURE(BM_PermissionLookup, unknown_command, std::string("plugin:nothing|here"),
                  Origin::local());
BENCHMARK_CAPTURE(BM_PermissionLookup, remote_page, std::string("plugin:window|title"),
                  Origin::remote("https://chat.example/chat.html"));

void BM_GlobParse(benchmark::State& state, std::string pattern) {
  for (auto _ : state) benchmark::DoNotOptimize(Glob::parse(pattern));
}
BENCHMARK_CAPTURE(BM_GlobParse, label, std::string("main"));
BENCHMARK_CAPTURE(BM_GlobParse, url, std::string("https://*.example.com/**"));
BENCHMARK_CAPTURE(BM_GlobParse, path, std::string("/home/*/Documents/**/[!.]*.txt"));

// Matching is tokens × characters; the texts are a window label, an address the opener checks,
// and a deep path.
void BM_GlobMatch(benchmark::State& state, std::string pattern, std::string text, bool path) {
  const auto glob = Glob::parse(pattern);
  if (!glob) {
    state.SkipWithError(glob.error().c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(path ? glob->matches_path(text, {}) : glob->matches(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_GlobMatch, label, std::string("main"), std::string("main"), false);
BENCHMARK_CAPTURE(BM_GlobMatch, url, std::string("https://*"),
                  std::string("https://chat.example/rooms/general?message=1234#latest"), false);
BENCHMARK_CAPTURE(BM_GlobMatch, url_miss, std::string("mailto:*"),
                  std::string("https://chat.example/rooms/general?message=1234#latest"), false);
BENCHMARK_CAPTURE(BM_GlobMatch, deep_path, std::string("/home/*/Documents/**/*.txt"),
                  std::string("/home/ada/Documents/projects/2026/notes/drafts/letter.txt"), true);
BENCHMARK_CAPTURE(BM_GlobMatch, hidden_path, std::string("/home/*/**"),
                  std::string("/home/ada/.config/morva/settings.json"), true);

}  // namespace
}  // namespace morva
