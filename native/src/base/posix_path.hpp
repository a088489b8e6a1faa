#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text operations on POSIX paths. None touches the file system: ".." is resolved by the text
// alone, so a symbolic link in the path is not followed.
namespace morva::posix_path {

inline constexpr char kSeparator = '/';
inline constexpr char kDelimiter = ':';

bool is_absolute(std::string_view path);

// Repeated separators fold into one and "." segments go; ".." takes the segment before it away.
// An absolute path never climbs above "/", a relative one keeps the ".." it starts with. A
// trailing separator is kept; the empty path is ".".
std::string normalize(std::string_view path);

// The non-empty parts joined by separators, then normalised; "." when there is none.
std::string join(const std::vector<std::string>& parts);

// The absolute path the parts lead to from `cwd` (absolute): from the last absolute part on, or
// from `cwd` when none is; normalised, without a trailing separator.
std::string resolve(std::string_view cwd, const std::vector<std::string>& parts);

// The last segment, trailing separators aside; without `ext` when it ends with it (and is more
// than it).
std::string basename(std::string_view path, std::optional<std::string_view> ext = std::nullopt);

// Everything before the last segment: "." for a bare name, "/" for the root's children.
std::string dirname(std::string_view path);

// From the last "." of the last segment on; "" when it has none or only a leading one.
std::string extname(std::string_view path);

}  // namespace morva::posix_path
