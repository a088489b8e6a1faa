#include "manifest/permission_table.hpp"

namespace morva {

std::expected<PermissionTable, std::string> make_permission_table() { return PermissionTable{}; }

}  // namespace morva
