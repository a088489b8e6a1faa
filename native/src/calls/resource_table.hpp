#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace morva {

// An object a service keeps on the host for a page, which the page refers to by number.
class Resource {
 public:
  virtual ~Resource() = default;
};

// Resources referred to by number. One table for the application, one per window and one per
// page; all are emptied at exit. Numbers come from one counter for the whole process, so a number
// names one object in one table only, and a closed number never reaches a newer object.
class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_id();
    resources_.emplace(id, std::move(resource));
    return id;
  }
  std::shared_ptr<Resource> get(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(id);
    return it == resources_.end() ? nullptr : it->second;
  }
  // The resource under `id` if it is a T; null when there is none or it is of another kind.
  template <class T>
  std::shared_ptr<T> get_as(std::uint32_t id) const {
    return std::dynamic_pointer_cast<T>(get(id));
  }
  bool close(std::uint32_t id) {
    std::shared_ptr<Resource> gone;  // released after the lock, like clear()
    {
      std::lock_guard lock(mutex_);
      auto it = resources_.find(id);
      if (it == resources_.end()) return false;
      gone = std::move(it->second);
      resources_.erase(it);
    }
    return true;
  }
  void clear() {
    std::map<std::uint32_t, std::shared_ptr<Resource>> gone;
    {
      std::lock_guard lock(mutex_);
      gone.swap(resources_);
    }
    // Resources are released outside the lock: their destructors may do anything.
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return resources_.size();
  }

 private:
  static std::uint32_t next_id() {
    static std::atomic<std::uint32_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }

  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Resource>> resources_;
};

}  // namespace morva
