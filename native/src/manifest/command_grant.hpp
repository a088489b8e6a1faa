#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/glob.hpp"

namespace morva {

// Where a page call came from: a page of Morva's own origin, or any other page, which carries its
// address.
struct Origin {
  enum class Kind { kLocal, kRemote };
  Kind kind = Kind::kRemote;
  std::string url;  // remote only

  static Origin local() { return {Kind::kLocal, {}}; }
  static Origin remote(std::string url) { return {Kind::kRemote, std::move(url)}; }
  bool is_local() const { return kind == Kind::kLocal; }
  bool operator==(const Origin&) const = default;
};

// The origins a grant admits: local pages, or remote pages whose address matches a pattern.
struct GrantOrigin {
  std::optional<Glob> remote_pattern;  // absent: local pages only

  static GrantOrigin local() { return {}; }
  static GrantOrigin remote(Glob url_pattern) { return {std::move(url_pattern)}; }
  bool is_local() const { return !remote_pattern; }

  bool admits(const Origin& origin) const {
    if (origin.is_local()) return is_local();
    return remote_pattern && remote_pattern->matches(origin.url);
  }
  bool operator==(const GrantOrigin&) const = default;
};

// One permission entry of a command: who may call it, from which windows or web views, and the
// command scope that comes with it.
struct CommandGrant {
  GrantOrigin origin;
  std::vector<Glob> window_patterns;
  std::vector<Glob> webview_patterns;
  std::optional<std::uint64_t> scope_id;

  bool admits_labels(std::string_view window_label, std::string_view webview_label) const {
    for (const auto& p : webview_patterns) {
      if (p.matches(webview_label)) return true;
    }
    for (const auto& p : window_patterns) {
      if (p.matches(window_label)) return true;
    }
    return false;
  }
  bool operator==(const CommandGrant&) const = default;
};

}  // namespace morva
