#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/service.hpp"

namespace morva {

// Appends `service` to `list`, removing an earlier entry of the same name first, so a name is
// never present twice.
void add_replacing(std::vector<std::unique_ptr<Service>>& list, std::unique_ptr<Service> service);

// Services in registration order, with unique names. The lock is held while a service runs; a
// service may look another up from inside, but the list cannot change while it is in use.
class ServiceRegistry {
 public:
  // Appends `service`; one already registered under the same name is removed first. Refused
  // from inside a service call (the list is being walked, and the replaced service may be the
  // one running).
  std::expected<void, std::string> add(std::unique_ptr<Service> service);

  // Runs `fn` on the service named `name` under the registry's lock; nullopt when none has it.
  std::optional<Handled> with_service(std::string_view name,
                                      const std::function<Handled(Service&)>& fn);
  // Runs `fn` on every service, in registration order, under the lock.
  void for_each(const std::function<void(Service&)>& fn);

  std::vector<std::string> names() const;
  std::size_t size() const;

 private:
  // Recursive so that a running service can look another up; `in_use_` counts those walks.
  mutable std::recursive_mutex mutex_;
  int in_use_ = 0;
  std::vector<std::unique_ptr<Service>> services_;
};

}  // namespace morva
