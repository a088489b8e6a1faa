#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "calls/command_table.hpp"
#include "calls/resource_table.hpp"
#include "services/shell.hpp"

namespace morva::services {

// The resource tables a call may reach, in the order they are searched: its page's, its
// window's, the application's. A page's own objects live in its page table; the wider tables hold
// what the shell keeps for a window or the whole app.
std::vector<std::shared_ptr<ResourceTable>> tables_for(Shell& shell, const PageCall& call);

// The resource under `rid` in the first of the call's tables that has one, or the error a page
// gets for a number it does not hold.
std::expected<std::shared_ptr<Resource>, std::string> find_resource(Shell& shell,
                                                                    const PageCall& call,
                                                                    std::uint32_t rid);

// The text for a number no table of the call holds.
std::string unknown_resource(std::uint32_t rid);

// A required resource id argument, under `rid`.
std::expected<std::uint32_t, std::string> rid_argument(const Arguments& arguments,
                                                       std::string_view command);

// The resources service: `close` ends the object a page refers to by number.
class ResourcesService final : public TableService {
 public:
  explicit ResourcesService(Shell& shell);
  std::string_view name() const override { return "resources"; }
  std::expected<void, std::string> initialize(const nlohmann::json&) override { return {}; }

 private:
  Answer close(const PageCall& call);

  Shell& shell_;
};

}  // namespace morva::services
