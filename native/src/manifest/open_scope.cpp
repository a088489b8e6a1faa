/*
 * Converts one JSON entry of the link-opening scope into an OpenScopeEntry. convert() reads the
 * `app` condition first, then either a `url` pattern, compiled at once, or a `path` whose leading
 * variable resolve_variables replaces with a folder before the pattern is test-compiled. Malformed
 * values give error texts that name the JSON kind found.
 */
#include "manifest/open_scope.hpp"

#include "base/home_dir.hpp"
#include "base/try.hpp"

namespace morva {
namespace {

// Every JSON kind not listed, the number kinds among them, is described as "a number".
std::string describe_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "a sequence";
    case nlohmann::json::value_t::object:
      return "a map";
    default:
      return "a number";
  }
}

}  // namespace

std::expected<AppCondition, std::string> AppCondition::from_json(const nlohmann::json* value) {
  // Absent or null means no_app, true means any, false means never, and a string names one
  // application; numbers, arrays and objects are errors.
  if (value == nullptr || value->is_null()) return no_app();
  if (value->is_boolean()) return value->get<bool>() ? any() : never();
  if (value->is_string()) return named(value->get<std::string>());
  return std::unexpected(
      "invalid `app` in an opener scope entry: expected a boolean or a string, "
      "found " +
      describe_kind(*value));
}

bool AppCondition::holds(const std::optional<std::string>& with) const {
  switch (kind_) {
    case Kind::kNoApp:
      return !with.has_value();
    case Kind::kAny:
      return true;
    case Kind::kNever:
      return false;
    case Kind::kNamed:
      return with.has_value() && *with == app_;
  }
  return false;
}

std::expected<std::optional<std::string>, std::string> OpenScopeEntry::resolve_variables(
    std::string_view path) {
  // Only a leading "$" marks a variable; any other path, the empty one included, is kept as it is.
  if (path.empty() || path.front() != '$') return std::optional<std::string>(std::string(path));
  const std::size_t end = path.find('/');
  const std::string_view variable = path.substr(0, end);
  // The variable runs up to the first "/": "$HOME/docs" splits into "$HOME" and "/docs", and
  // "$HOME" alone leaves rest empty.
  const std::string_view rest = end == std::string_view::npos ? "" : path.substr(end);
  std::optional<std::string> base;
  if (variable == "$HOME") {
    // The same folder the path commands call home.
    base = home_directory();
  } else if (variable == "$TEMP") {
    base = "/tmp";
  } else {
    // Any other name, such as "$HOMEX", is an error.
    return std::unexpected("unknown path variable `" + std::string(variable) +
                           "` in an opener scope entry");
  }
  if (!base) return std::optional<std::string>();
  return std::optional<std::string>(*base + std::string(rest));
}

std::expected<OpenScopeEntry, std::string> OpenScopeEntry::convert(const nlohmann::json& value) {
  if (!value.is_object()) {
    return std::unexpected("an opener scope entry must be a map, found " + describe_kind(value));
  }
  const auto app_it = value.find("app");
  AppCondition app = MORVA_TRY(AppCondition::from_json(app_it == value.end() ? nullptr : &*app_it));

  // A string `url` wins over `path`; a `url` that is not a string is passed over and `path` is
  // tried.
  if (auto url = value.find("url"); url != value.end() && url->is_string()) {
    Glob glob = MORVA_TRY(Glob::parse(url->get<std::string>()));
    return OpenScopeEntry{.kind = Kind::kUrl, .url = std::move(glob), .path = {}, .app = app};
  }
  if (auto path = value.find("path"); path != value.end() && path->is_string()) {
    auto resolved = MORVA_TRY(resolve_variables(path->get<std::string>()));
    // The pattern is matched per call, but one that can never compile should fail here.
    if (resolved) MORVA_TRY(Glob::parse(*resolved));
    return OpenScopeEntry{.kind = Kind::kPath, .url = {}, .path = std::move(resolved), .app = app};
  }
  return std::unexpected("an opener scope entry needs a `url` or a `path` text: " + value.dump());
}

}  // namespace morva
