#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/open_scope.hpp"
#include "manifest/permission_table.hpp"

// The opener's checks of a target against the scope a call carries. Pure decisions apart from
// the path check's look at the file system.
namespace morva::desktop {

using OpenScope = ScopeEntries<OpenScopeEntry>;

// Deny entries first, then allow entries; the first match decides. `url` is matched exactly as
// received, never parsed or normalised. Fails with the refusal text.
std::expected<void, std::string> check_url(const OpenScope& scope, const std::string& url,
                                           const std::optional<std::string>& with);

// The path's patterns, its resolution (one level of symbolic link, then its canonical form when
// it exists) and the application condition of the allow entries. Fails with the refusal text.
std::expected<void, std::string> check_path(const OpenScope& scope, const std::string& path,
                                            const std::optional<std::string>& with,
                                            bool require_literal_leading_dot);

// The canonical absolute form of `path` (every symbolic link followed), or its error text.
std::expected<std::string, std::string> canonical_path(const std::string& path);

}  // namespace morva::desktop
