/*
 * Runs the manifest build on a joined pthread with a chosen stack size and returns its result. The
 * job sits on the caller's stack, which the join keeps valid. The thread stores the manifest or
 * prints the failure, and an empty result after the join becomes kBuildFailed.
 */
#include "app/manifest_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "base/names.hpp"

namespace morva {
namespace {

struct Job {
  const std::function<std::expected<AppManifest, std::string>()>* build;
  std::optional<AppManifest> result;
};

void* manifest_main(void* arg) {
  auto* job = static_cast<Job*>(arg);
  pthread_setname_np(pthread_self(), "morva-manifest");
  // Exceptions are caught here because one escaping the thread function would end the process.
  try {
    auto built = (*job->build)();
    if (built) {
      job->result = std::move(*built);
    } else {
      std::fprintf(stderr, "failed to build the application manifest: %s\n", built.error().c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed to build the application manifest: %s\n", e.what());
  }
  return nullptr;
}

}  // namespace

std::expected<AppManifest, ManifestThreadError> build_on_manifest_thread(
    const std::function<std::expected<AppManifest, std::string>()>& build, std::size_t stack_size) {
  Job job{&build, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  // Creation is skipped if the stack size was refused, so rc carries either error into the
  // message.
  if (rc == 0) rc = pthread_create(&thread, &attr, manifest_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return std::unexpected(ManifestThreadError{
        ManifestFailure::kThreadNotCreated,
        std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc)});
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    return std::unexpected(ManifestThreadError{
        ManifestFailure::kBuildFailed,
        "the generated " + std::string(names::kShellWord) + " `Context` panicked during creation"});
  }
  return std::move(*job.result);
}

}  // namespace morva
