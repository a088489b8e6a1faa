/*
 * Keeps services in a vector behind a recursive mutex. Lookups and walks hold the lock for the
 * whole callback and count themselves in in_use_ through InUse. Because of that count, add can
 * tell when it is called from inside a callback on the same thread and refuse. An add from another
 * thread waits for the lock instead.
 */
#include "calls/service_registry.hpp"

#include <algorithm>

namespace morva {

void add_replacing(std::vector<std::unique_ptr<Service>>& list, std::unique_ptr<Service> service) {
  // The old entry is erased before appending, so a re-registered name moves to the end: a, b, then
  // a again gives b, a.
  std::erase_if(list, [&](const auto& s) { return s->name() == service->name(); });
  list.push_back(std::move(service));
}

namespace {

// Counts one walk of the list for as long as it lasts, exceptions included.
class InUse {
 public:
  explicit InUse(int& count) : count_(count) { ++count_; }
  ~InUse() { --count_; }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

 private:
  int& count_;
};

}  // namespace

std::expected<void, std::string> ServiceRegistry::add(std::unique_ptr<Service> service) {
  std::lock_guard lock(mutex_);
  // The mutex is recursive, so a nested add on the same thread gets the lock; only this count
  // catches it.
  if (in_use_ > 0) {
    return std::unexpected("service `" + std::string(service->name()) +
                           "` cannot be registered from inside a service call");
  }
  add_replacing(services_, std::move(service));
  return {};
}

std::optional<Handled> ServiceRegistry::with_service(std::string_view name,
                                                     const std::function<Handled(Service&)>& fn) {
  std::lock_guard lock(mutex_);
  // InUse lowers the count again even when fn throws.
  InUse in_use(in_use_);
  for (auto& service : services_) {
    // The first match is used; add_replacing keeps names unique.
    if (service->name() == name) return fn(*service);
  }
  return std::nullopt;
}

void ServiceRegistry::for_each(const std::function<void(Service&)>& fn) {
  std::lock_guard lock(mutex_);
  InUse in_use(in_use_);
  for (auto& service : services_) fn(*service);
}

std::vector<std::string> ServiceRegistry::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& service : services_) out.emplace_back(service->name());
  return out;
}

std::size_t ServiceRegistry::size() const {
  std::lock_guard lock(mutex_);
  return services_.size();
}

}  // namespace morva
