#pragma once

#include <expected>
#include <string>

namespace morva {

// Which commands each window's pages may call. (Filled in with the permission work.)
class PermissionTable {
 public:
  bool app_has_own_permissions() const { return false; }
};

std::expected<PermissionTable, std::string> make_permission_table();

}  // namespace morva
