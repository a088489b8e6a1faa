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

// The file URI of an absolute path. Every byte but the unreserved characters and "/" is
// percent-encoded, so each path has its URI and a name that is not UTF-8 still names its own
// file.
std::string file_uri(std::string_view absolute_path);

// The folders that hold the items (canonical absolute paths), each once, in the order of the
// first item in it; "/" holds itself. Opening them shows every item where no file manager can
// select them.
std::vector<std::string> containing_folders(const std::vector<std::string>& canonical_paths);

}  // namespace morva::desktop
