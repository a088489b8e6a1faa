#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace morva {

// Objects that services keep for pages, referred to by number. One table for the application,
// one per window and one per page; all are emptied at exit.
class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<void> resource) {
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_id_++;
    resources_.emplace(id, std::move(resource));
    return id;
  }
  std::shared_ptr<void> get(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(id);
    return it == resources_.end() ? nullptr : it->second;
  }
  bool close(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    return resources_.erase(id) != 0;
  }
  void clear() {
    std::map<std::uint32_t, std::shared_ptr<void>> gone;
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
  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, std::shared_ptr<void>> resources_;
};

}  // namespace morva
