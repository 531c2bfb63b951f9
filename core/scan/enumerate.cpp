/*
 * Turns a run's scope into the project-relative paths to scan: one cleaned file argument, the
 * files git reports as staged, or a walk of the configured roots. The file and staged lists pass
 * the same text root filter and extension test. The walk instead starts from the joined root paths
 * and tests extensions on absolute paths. Lossy UTF-8 conversion and "/" separators make the three
 * lists compare alike.
 */
#include "core/scan/enumerate.h"

#include <re2/re2.h>

#include <algorithm>

#include "core/platform/files.h"
#include "core/platform/git.h"
#include "core/platform/git_index.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

std::string forward_slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Cheap text tests come before the disk check. Any failure gives an empty list, not an error.
std::vector<std::string> enumerate_file(const std::string& path, const EnumerationInputs& in) {
  std::optional<std::string> rel = clean_file_argument(path, in.project_root);
  if (!rel || !passes_root_filter(*rel, in.root_texts) ||
      !has_scanned_extension(*rel, in.extensions)) {
    return {};
  }
  if (!platform::exists(platform::join_path(in.project_root, *rel))) return {};
  return {*rel};
}

}  // namespace

// `-z` keeps git from quoting unusual names (non-ASCII, quotes, control characters), which
// would otherwise never match a real file and silently go unchecked. The raw format also gives
// each file's staged blob, which a staged run reads instead of the working tree.
std::vector<StagedFile> enumerate_staged_files(const EnumerationInputs& in) {
  std::optional<std::string> out = platform::git_output(
      {"diff", "--cached", "--raw", "--no-abbrev", "--no-renames", "--diff-filter=d", "-z"},
      in.project_root);
  // A failing git command just yields no staged files.
  if (!out) return {};
  std::vector<StagedFile> files;
  for (platform::RawChange& change : platform::parse_raw_diff(*out)) {
    std::string name = platform::lossy_utf8(change.path);
    if (!passes_root_filter(name, in.root_texts) || !has_scanned_extension(name, in.extensions)) {
      continue;
    }
    files.push_back(StagedFile{std::move(name), std::move(change.mode), std::move(change.object),
                               change.status == 'U'});
  }
  return files;
}

namespace {

// Keeps only the paths, in git's order.
std::vector<std::string> enumerate_staged(const EnumerationInputs& in) {
  std::vector<std::string> paths;
  for (StagedFile& file : enumerate_staged_files(in)) paths.push_back(std::move(file.path));
  return paths;
}

// Depth-first walk below one root without following symbolic links. Unreadable directories are
// passed over; only regular files count.
void walk_root(const std::string& root, const EnumerationInputs& in, PathList& paths) {
  // The extension is tested on the absolute path before stripping; an empty relative path (the
  // project root itself) is dropped.
  auto take_file = [&](const std::string& abs) {
    if (!has_scanned_extension(abs, in.extensions)) return;
    std::optional<std::string> rel = platform::strip_root(abs, in.project_root);
    if (!rel || rel->empty()) return;
    paths.push_back(forward_slashes(platform::lossy_utf8(*rel)));
  };
  // A root whose own last component is a skipped name contributes nothing.
  if (in.skip_dirs.contains(std::string(platform::file_name(root)))) return;
  platform::FileKind kind = platform::file_kind(root);
  if (kind == platform::FileKind::regular) {
    take_file(root);
    return;
  }
  if (kind != platform::FileKind::directory) return;

  // An explicit stack, not recursion, keeps deep trees off the call stack. Its LIFO order leaves
  // paths unsorted, hence the sort in enumerate_repo.
  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    auto entries = platform::list_dir(dir);
    // An unreadable directory is skipped with its whole subtree.
    if (!entries) continue;
    for (const platform::DirEntry& e : *entries) {
      std::string child = platform::join_path(dir, e.name);
      if (e.kind == platform::FileKind::directory) {
        // Skipped names are matched against the bare entry name at every depth.
        if (!in.skip_dirs.contains(e.name)) pending.push_back(std::move(child));
      } else if (e.kind == platform::FileKind::regular) {
        take_file(child);
      }
    }
  }
}

}  // namespace

PathList enumerate_repo(const EnumerationInputs& in) {
  PathList paths;
  for (const std::string& root : in.root_paths) walk_root(root, in, paths);
  // Byte order makes the list independent of walk order; duplicates from overlapping roots stay.
  paths.sort();
  return paths;
}

EnumerationInputs enumeration_inputs(const LoadedConfig& config) {
  return EnumerationInputs{config.project_root, config.root_texts, config.root_paths,
                           config.extensions, config.skip_dirs};
}

std::vector<std::string> enumerate(const Scope& scope, const EnumerationInputs& inputs) {
  switch (scope.kind) {
    case ScopeKind::file:
      return enumerate_file(scope.path, inputs);
    case ScopeKind::staged:
      return enumerate_staged(inputs);
    case ScopeKind::repo:
      return enumerate_repo(inputs).to_vector();
  }
  // Reached only for a kind outside the three handled.
  return {};
}

std::optional<std::string> clean_file_argument(std::string_view path,
                                               std::string_view project_root) {
  std::string rel;
  if (!path.empty() && path.front() == '/') {
    // Resolve dots before comparing with the root, so "/p/src/../../x" does not pass as "/p/...".
    std::optional<std::string> resolved = platform::resolve_dots(path);
    if (!resolved) return std::nullopt;
    std::optional<std::string> stripped = platform::strip_root("/" + *resolved, project_root);
    if (!stripped) return std::nullopt;
    rel = std::move(*stripped);
  } else {
    rel = std::string(path);
  }
  // Both branches end in the same dot resolution, after backslashes become "/".
  return platform::resolve_dots(forward_slashes(std::move(rel)));
}

bool passes_root_filter(std::string_view path, const std::vector<std::string>& root_texts) {
  for (const std::string& root : root_texts) {
    if (path == root) return true;
    // Root "src" passes "src" and "src/a.ts" but not "srcx/a.ts". With no root texts nothing
    // passes.
    if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/') {
      return true;
    }
  }
  return false;
}

bool has_scanned_extension(std::string_view path, const std::set<std::string>& extensions) {
  std::string_view name = path;
  if (size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name = name.substr(slash + 1);
  }
  // Without this, ".." would give "." as its extension.
  if (name == "..") return false;
  size_t dot = name.rfind('.');
  // A leading dot, as in ".eslintrc", marks a hidden file, not an extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  return extensions.contains(std::string(name.substr(dot)));
}

bool is_test_file(std::string_view path) {
  // Compiled once on first use; "$" anchors the partial match at the end.
  static const RE2 kTestFile(R"(\.test\.(ts|tsx)$)");
  return RE2::PartialMatch(path, kTestFile);
}

}  // namespace tarnwick
