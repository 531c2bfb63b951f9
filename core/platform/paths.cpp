/*
 * Splits paths on "/" into components and rebuilds them, without touching the file system.
 * Normalizing, joining, parent, name, dot resolution and root stripping all work on string views
 * and return new strings. The split skips empty components, which collapses repeated separators.
 * Because of this, each caller that needs to know whether a path is absolute checks the leading
 * "/" itself.
 */
#include "core/platform/paths.h"

#include <vector>

namespace tarnwick::platform {

namespace {

// Empty components are skipped, so "/a//b/" gives "a" and "b"; the leading "/" is lost here.
std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

}  // namespace

std::string normalize_path(std::string_view path) {
  if (path.empty()) return {};
  const bool absolute = path.front() == '/';
  std::vector<std::string_view> parts = split_components(path);
  std::string out;
  if (absolute) out = "/";
  bool first = true;
  // For example, "./a/./b//" gives "./a/b" and "/a/./b/" gives "/a/b".
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    // A leading "." of a relative path is kept; every other "." is dropped.
    if (part == "." && !(i == 0 && !absolute)) continue;
    if (!first) out += '/';
    out += part;
    first = false;
  }
  if (out.empty()) return absolute ? "/" : "";
  return out;
}

std::string join_path(std::string_view base, std::string_view rel) {
  // An absolute `rel` wins outright, and an empty `base` returns `rel` unchanged.
  if (!rel.empty() && rel.front() == '/') return std::string(rel);
  if (base.empty()) return std::string(rel);
  std::string out(base);
  // The separator is added only when missing, so "a/" joined with "b" gives "a/b".
  if (out.back() != '/') out += '/';
  out += rel;
  return out;
}

std::string join_normalized(std::string_view base, std::string_view rel) {
  return normalize_path(join_path(base, rel));
}

std::optional<std::string> parent_path(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (path == "/") return std::nullopt;
  // A parent directly under the root is "/", as for "/a".
  if (slash == 0) return std::string("/");
  std::string_view parent = path.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return std::string(parent);
}

std::string_view file_name(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> resolve_dots(std::string_view path) {
  std::vector<std::string_view> kept;
  for (std::string_view part : split_components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." with nothing left to remove fails, as in "a/../..". The result is always relative:
      // "a/./b/../c" gives "a/c".
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out;
}

std::optional<std::string> strip_root(std::string_view path, std::string_view root) {
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (root == "/") {
    if (path.empty() || path.front() != '/') return std::nullopt;
    size_t start = path.find_first_not_of('/');
    return start == std::string_view::npos ? std::string() : std::string(path.substr(start));
  }
  if (path.substr(0, root.size()) != root) return std::nullopt;
  std::string_view rest = path.substr(root.size());
  if (rest.empty()) return std::string();
  // Only whole components match: "/srcx" is not under "/src". Separators after the root are
  // skipped, so "/src//a" gives "a".
  if (rest.front() != '/') return std::nullopt;
  size_t start = rest.find_first_not_of('/');
  return start == std::string_view::npos ? std::string() : std::string(rest.substr(start));
}

}  // namespace tarnwick::platform
