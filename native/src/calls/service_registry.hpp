#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "calls/service.hpp"

namespace morva {

// Appends `service` to `list`, removing an earlier entry of the same name first, so a name is
// never present twice.
void add_replacing(std::vector<std::unique_ptr<Service>>& list, std::unique_ptr<Service> service);

// Services in registration order, with unique names. The lock is held while a service runs, so a
// service handler must not call back into the registry.
class ServiceRegistry {
 public:
  // Appends `service`; one already registered under the same name is removed first.
  void add(std::unique_ptr<Service> service);

  // Runs `fn` on the service named `name` under the registry's lock; nullopt when none has it.
  std::optional<Handled> with_service(std::string_view name,
                                      const std::function<Handled(Service&)>& fn);
  // Runs `fn` on every service, in registration order, under the lock.
  void for_each(const std::function<void(Service&)>& fn);

  std::vector<std::string> names() const;
  std::size_t size() const;

 private:
  mutable std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<Service>> services_;
};

}  // namespace morva
