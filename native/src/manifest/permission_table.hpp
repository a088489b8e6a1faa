#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/try.hpp"
#include "manifest/command_grant.hpp"

namespace morva {

// Scope values as the table stores them; the service that owns a scope gives them meaning.
struct ScopeLists {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Scope values converted into a service's own entry type.
template <class T>
struct ScopeEntries {
  std::vector<T> allow;
  std::vector<T> deny;
};

template <class T>
using ScopeConverter = std::function<std::expected<T, std::string>(const nlohmann::json&)>;

// Which commands each window's pages may call, from which origin, and the scope entries that go
// with them. Constant once built, apart from the cache of converted scopes. One lock guards both;
// a converter runs under it and so must not call back into the table.
class PermissionTable {
 public:
  using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
  using CommandScopes = std::map<std::uint64_t, ScopeLists>;
  using NamespaceScopes = std::map<std::string, ScopeLists, std::less<>>;

  PermissionTable(GrantMap allow, GrantMap deny, CommandScopes command_scopes,
                  NamespaceScopes namespace_scopes, bool app_has_own_permissions);
  // Built on the manifest thread and handed over once; nothing is shared at that point.
  PermissionTable(PermissionTable&& other) noexcept;
  PermissionTable& operator=(PermissionTable&&) = delete;

  // The grants of `command` that admit the caller, in stored order; nullopt when none does or a
  // deny entry for the caller's origin exists.
  std::optional<std::vector<CommandGrant>> lookup(std::string_view command,
                                                  std::string_view window_label,
                                                  std::string_view webview_label,
                                                  const Origin& origin) const;

  bool app_has_own_permissions() const { return app_has_own_permissions_; }

  // The namespace scope of `service` converted to T (empty lists when it has none). Converted
  // once per entry type and namespace; a conversion failure is returned and leaves no cache.
  template <class T>
  std::expected<ScopeEntries<T>, std::string> namespace_scope(
      std::string_view service, const ScopeConverter<T>& convert) const;

  // The command scopes of the grants a call carries, in grant order, allow and deny lists each
  // concatenated. Converted once per entry type and scope id.
  template <class T>
  std::expected<ScopeEntries<T>, std::string> command_scope(const std::vector<CommandGrant>& grants,
                                                            const ScopeConverter<T>& convert) const;

  const GrantMap& allow_table() const { return allow_; }
  const GrantMap& deny_table() const { return deny_; }
  const CommandScopes& command_scopes() const { return command_scopes_; }
  const NamespaceScopes& namespace_scopes() const { return namespace_scopes_; }

 private:
  template <class T>
  static std::expected<ScopeEntries<T>, std::string> convert_lists(
      const ScopeLists& lists, const ScopeConverter<T>& convert);

  GrantMap allow_;
  GrantMap deny_;
  CommandScopes command_scopes_;
  NamespaceScopes namespace_scopes_;
  bool app_has_own_permissions_ = false;

  mutable std::mutex mutex_;
  // Type-erased ScopeEntries<T>, keyed by the entry type T and the namespace or scope id. Keying
  // by namespace as well keeps two services with one entry type from reading each other's scope.
  mutable std::map<std::pair<std::type_index, std::string>, std::shared_ptr<const void>>
      namespace_cache_;
  mutable std::map<std::pair<std::type_index, std::uint64_t>, std::shared_ptr<const void>>
      command_cache_;
};

// Morva's table: the default permission sets of the built-in services' namespaces and of the
// link-opening service, for local pages of the window "main".
std::expected<PermissionTable, std::string> make_permission_table();

template <class T>
std::expected<ScopeEntries<T>, std::string> PermissionTable::convert_lists(
    const ScopeLists& lists, const ScopeConverter<T>& convert) {
  ScopeEntries<T> out;
  out.allow.reserve(lists.allow.size());
  out.deny.reserve(lists.deny.size());
  for (const auto& value : lists.allow) out.allow.push_back(MORVA_TRY(convert(value)));
  for (const auto& value : lists.deny) out.deny.push_back(MORVA_TRY(convert(value)));
  return out;
}

template <class T>
std::expected<ScopeEntries<T>, std::string> PermissionTable::namespace_scope(
    std::string_view service, const ScopeConverter<T>& convert) const {
  std::lock_guard lock(mutex_);
  std::pair<std::type_index, std::string> key{std::type_index(typeid(T)), std::string(service)};
  if (auto it = namespace_cache_.find(key); it != namespace_cache_.end()) {
    return *static_cast<const ScopeEntries<T>*>(it->second.get());
  }
  auto found = namespace_scopes_.find(service);
  if (found == namespace_scopes_.end()) return ScopeEntries<T>{};
  auto converted = convert_lists(found->second, convert);
  if (!converted) return converted;
  namespace_cache_.emplace(std::move(key), std::make_shared<const ScopeEntries<T>>(*converted));
  return converted;
}

template <class T>
std::expected<ScopeEntries<T>, std::string> PermissionTable::command_scope(
    const std::vector<CommandGrant>& grants, const ScopeConverter<T>& convert) const {
  std::lock_guard lock(mutex_);
  const std::type_index type(typeid(T));
  // Converted lists are held back until every id has converted, so a failure caches nothing.
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const ScopeEntries<T>>>> fresh;
  ScopeEntries<T> out;
  for (const auto& grant : grants) {
    if (!grant.scope_id) continue;
    const std::uint64_t id = *grant.scope_id;
    std::shared_ptr<const ScopeEntries<T>> entries;
    if (auto it = command_cache_.find({type, id}); it != command_cache_.end()) {
      entries = std::static_pointer_cast<const ScopeEntries<T>>(it->second);
    } else {
      for (const auto& [seen_id, seen] : fresh) {
        if (seen_id == id) entries = seen;
      }
    }
    if (!entries) {
      auto found = command_scopes_.find(id);
      // A grant naming a scope that does not exist would silently drop its deny entries.
      if (found == command_scopes_.end()) {
        return std::unexpected("no command scope with id " + std::to_string(id));
      }
      entries =
          std::make_shared<const ScopeEntries<T>>(MORVA_TRY(convert_lists(found->second, convert)));
      fresh.emplace_back(id, entries);
    }
    out.allow.insert(out.allow.end(), entries->allow.begin(), entries->allow.end());
    out.deny.insert(out.deny.end(), entries->deny.begin(), entries->deny.end());
  }
  for (auto& [id, entries] : fresh) command_cache_.emplace(std::pair{type, id}, std::move(entries));
  return out;
}

}  // namespace morva
