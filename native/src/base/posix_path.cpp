/*
 * Handles paths as plain text. segments splits on '/' and drops empty pieces; normalize rebuilds a
 * path from a stack of kept segments. join, resolve, basename, dirname and extname are built on
 * normalize and trim_trailing.
 */
#include "base/posix_path.hpp"

namespace morva::posix_path {
namespace {

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  // `<=` lets the segment after the last separator be taken, and a find returning npos is clamped
  // to the size; "a//b/" yields "a" and "b".
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find(kSeparator, at), path.size());
    if (end > at) out.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The path without trailing separators; "/" stays.
std::string_view trim_trailing(std::string_view path) {
  while (path.size() > 1 && path.back() == kSeparator) path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == kSeparator; }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.back() == kSeparator;
  std::vector<std::string_view> kept;
  for (auto segment : segments(path)) {
    if (segment == ".") continue;
    if (segment == "..") {
      // A ".." cancels the previous real segment; with nothing to cancel it is kept only in a
      // relative path, so "../a/.." gives ".." while "/.." gives "/".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);
      }
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back(kSeparator);
    out.append(kept[i]);
  }
  // Reached when everything cancels out, as in "a/..", and also for "a/../", whose trailing
  // separator is then lost.
  if (out.empty()) return ".";
  // The root already ends with '/', so "/" is not doubled; "/a/" stays "/a/".
  if (trailing && out.back() != kSeparator) out.push_back(kSeparator);
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined.push_back(kSeparator);
    joined.append(part);
  }
  return normalize(joined);
}

std::string resolve(std::string_view cwd, const std::vector<std::string>& parts) {
  std::string out;
  // Parts are taken from the last one backwards, each prepended, until an absolute one is reached:
  // cwd "/w" with parts {"a", "/b", "c"} gives "/b/c".
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    out = out.empty() ? *it : *it + kSeparator + out;
    if (is_absolute(*it)) break;
  }
  if (!is_absolute(out)) out = out.empty() ? std::string(cwd) : std::string(cwd) + kSeparator + out;
  return std::string(trim_trailing(normalize(out)));
}

std::string basename(std::string_view path, std::optional<std::string_view> ext) {
  path = trim_trailing(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind(kSeparator);
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The extension is removed only when the base is strictly longer than it, so basename(".js",
  // ".js") stays ".js".
  if (ext && !ext->empty() && base.size() > ext->size() && base.ends_with(*ext)) {
    base.remove_suffix(ext->size());
  }
  return std::string(base);
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = trim_trailing(path);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind(kSeparator);
  if (slash == std::string_view::npos) return ".";
  // For "/a" the slash is at 0, so the kept prefix is "/" rather than empty; trim_trailing turns
  // "a//b" into "a".
  return std::string(trim_trailing(path.substr(0, slash == 0 ? 1 : slash)));
}

std::string extname(std::string_view path) {
  const std::string base = basename(path);
  const std::size_t dot = base.rfind('.');
  // A dot at index 0 marks a hidden file, so ".bashrc" has no extension while "a.tar.gz" gives
  // ".gz"; ".." needs its own check because its last dot is at 1.
  if (dot == std::string::npos || dot == 0 || base == "..") return "";
  return base.substr(dot);
}

}  // namespace morva::posix_path
