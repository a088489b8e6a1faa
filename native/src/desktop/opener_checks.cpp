/*
 * Decides whether the opener may open a URL or a path under the allow and deny entries a call
 * carries, and prepares paths for revealing. URLs are compared as given against URL entries. Paths
 * are first resolved, then matched against glob patterns built from each path entry, both as
 * written and with its existing leading part made canonical. A deny match always refuses, and
 * nothing is allowed without a matching allow entry.
 */
#include "desktop/opener_checks.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/posix_path.hpp"
#include "base/process.hpp"

namespace morva::desktop {
namespace {

namespace fs = std::filesystem;

std::string refusal(std::string_view what, const std::string& target,
                    const std::optional<std::string>& with) {
  std::string text = "Not allowed to open " + std::string(what) + " " + target;
  if (with) text += " with " + *with;
  return text;
}

bool url_entry_matches(const OpenScopeEntry& entry, const std::string& url,
                       const std::optional<std::string>& with) {
  // An entry matches only when it is a URL entry with a pattern, the pattern accepts the URL, and
  // the entry's application condition accepts `with`.
  return entry.kind == OpenScopeEntry::Kind::kUrl && entry.url && entry.url->matches(url) &&
         entry.app.holds(with);
}

// The pattern with its longest existing leading part replaced by that part's canonical form, so
// that a pattern written through a symbolic link still meets the resolved path.
std::optional<std::string> canonical_prefix_form(const fs::path& pattern) {
  fs::path existing = pattern;
  fs::path rest;
  std::error_code ec;
  while (!existing.empty()) {
    if (fs::exists(existing, ec)) {
      auto canonical = fs::canonical(existing, ec);
      if (ec) return std::nullopt;
      return (rest.empty() ? canonical : canonical / rest).lexically_normal().string();
    }
    // Stops at the root, or at the top of a relative pattern.
    if (!existing.has_relative_path()) break;
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
  return std::nullopt;
}

// Each path entry's pattern as written (normalised) and with its canonical leading part.
std::vector<Glob> path_patterns(const std::vector<OpenScopeEntry>& entries) {
  std::vector<Glob> out;
  for (const auto& entry : entries) {
    if (entry.kind != OpenScopeEntry::Kind::kPath || !entry.path) continue;
    const fs::path written(*entry.path);
    for (const auto& form :
         {std::optional(written.lexically_normal().string()), canonical_prefix_form(written)}) {
      if (!form) continue;
      if (auto glob = Glob::parse(*form)) out.push_back(std::move(*glob));
    }
  }
  return out;
}

// The requested path as the patterns see it; nullopt when it cannot be resolved.
std::optional<std::string> resolve_requested(const std::string& path) {
  std::error_code ec;
  fs::path p(path);
  // Only the requested name itself is read as a link, one level deep; a relative target is taken
  // from the link's folder.
  if (fs::is_symlink(p, ec)) {
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return std::nullopt;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  if (fs::exists(p, ec)) {
    const fs::path canonical = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    return canonical.string();
  }
  // A path that does not exist is still checked, in its lexically normal form: "/a/b/../c" is
  // checked as "/a/c". An error while testing existence refuses.
  if (ec) return std::nullopt;
  return p.lexically_normal().string();
}

}  // namespace

std::expected<void, std::string> check_url(const OpenScope& scope, const std::string& url,
                                           const std::optional<std::string>& with) {
  for (const auto& entry : scope.deny) {
    if (url_entry_matches(entry, url, with)) return std::unexpected(refusal("url", url, with));
  }
  for (const auto& entry : scope.allow) {
    if (url_entry_matches(entry, url, with)) return {};
  }
  return std::unexpected(refusal("url", url, with));
}

std::expected<void, std::string> check_path(const OpenScope& scope, const std::string& path,
                                            const std::optional<std::string>& with,
                                            bool require_literal_leading_dot) {
  const auto refused = [&] { return std::unexpected(refusal("path", path, with)); };
  // A NUL byte refuses before any file-system lookup.
  if (path.find('\0') != std::string::npos) return refused();
  const auto resolved = resolve_requested(path);
  if (!resolved) return refused();
  const Glob::PathRules rules{.literal_leading_dot = require_literal_leading_dot};
  for (const auto& glob : path_patterns(scope.deny)) {
    if (glob.matches_path(*resolved, rules)) return refused();
  }
  bool allowed = false;
  for (const auto& glob : path_patterns(scope.allow)) {
    if (glob.matches_path(*resolved, rules)) {
      allowed = true;
      break;
    }
  }
  if (!allowed) return refused();
  // A pattern match alone is not enough: some path entry of the allow list must also accept
  // `with`.
  for (const auto& entry : scope.allow) {
    if (entry.kind == OpenScopeEntry::Kind::kPath && entry.app.holds(with)) return {};
  }
  return refused();
}

std::expected<std::string, std::string> canonical_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(std::string("file name contained an unexpected NUL byte"));
  }
  std::error_code ec;
  const fs::path canonical = fs::canonical(fs::path(path), ec);
  if (ec) return std::unexpected(process::os_error_text(ec.value()));
  return canonical.string();
}

std::string file_uri(std::string_view absolute_path) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  uri.reserve(uri.size() + absolute_path.size());
  for (const char c : absolute_path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri;
}

std::vector<std::string> containing_folders(const std::vector<std::string>& canonical_paths) {
  std::vector<std::string> folders;
  for (const auto& path : canonical_paths) {
    std::string folder = posix_path::dirname(path);
    // A linear search keeps first-seen order: "/a/x", "/b/y", "/a/z" give "/a", "/b".
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  }
  return folders;
}

}  // namespace morva::desktop
