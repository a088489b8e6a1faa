#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "manifest/glob.hpp"

namespace morva {

// For which application names a scope entry of the link-opening service holds.
class AppCondition {
 public:
  enum class Kind {
    kNoApp,  // absent or null: only calls that name no application
    kAny,    // true: with or without an application
    kNever,  // false
    kNamed,  // a text: exactly that application, byte for byte
  };

  static AppCondition no_app() { return AppCondition(Kind::kNoApp, {}); }
  static AppCondition any() { return AppCondition(Kind::kAny, {}); }
  static AppCondition never() { return AppCondition(Kind::kNever, {}); }
  static AppCondition named(std::string app) { return AppCondition(Kind::kNamed, std::move(app)); }
  // The value of an entry's `app` key; nullptr when the key is absent.
  static std::expected<AppCondition, std::string> from_json(const nlohmann::json* value);

  bool holds(const std::optional<std::string>& with) const;
  Kind kind() const { return kind_; }
  const std::string& app() const { return app_; }
  bool operator==(const AppCondition&) const = default;

 private:
  AppCondition(Kind kind, std::string app) : kind_(kind), app_(std::move(app)) {}
  Kind kind_;
  std::string app_;
};

// One entry of the link-opening service's scope: a URL pattern or a path pattern, each with the
// applications it holds for.
struct OpenScopeEntry {
  enum class Kind { kUrl, kPath };
  Kind kind = Kind::kUrl;
  // kUrl: compiled when the entry is converted, so a bad pattern fails the call that needs it.
  std::optional<Glob> url;
  // kPath: the pattern with its path variable resolved; absent when the system cannot name the
  // variable's folder, and then the entry allows and denies nothing.
  std::optional<std::string> path;
  AppCondition app = AppCondition::no_app();

  // From a scope value: {"url": pattern, "app"?} or {"path": path, "app"?}.
  static std::expected<OpenScopeEntry, std::string> convert(const nlohmann::json& value);
  // The folder a path variable ("$HOME", "$TEMP") stands for: nullopt when the system cannot
  // provide it, an error for a variable that does not exist.
  static std::expected<std::optional<std::string>, std::string> resolve_variables(
      std::string_view path);
};

}  // namespace morva
