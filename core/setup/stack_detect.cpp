/*
 * Inspects a project directory to decide what init should configure. detect_roots gathers source
 * roots from package.json workspaces, a top-level src and a shallow walk for directories named
 * src. detect_extensions walks those roots for file extensions, and detect_skip_dirs lists
 * build-output directories. detect_checkers enables tools found in node_modules/.bin, or global
 * tools that answer a version flag, when there is matching evidence such as shell scripts,
 * workflow files or documents. walk_skips is shared by the walks so they skip dependency, build
 * and .tarnwick directories by name.
 */
#include "core/setup/stack_detect.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"
#include "core/platform/text.h"

namespace tarnwick {
namespace {

using platform::FileKind;
using platform::join_path;

// These are matched exactly against single entry names at any depth, not against paths.
constexpr std::array<std::string_view, 7> kWalkSkips = {
    "node_modules", "dist", ".next", ".astro", ".open-next", ".worktrees", ".tarnwick"};

bool is_dir(const std::string& path) { return platform::is_directory(path); }

// Entry names of a directory in listing order; an unreadable directory has none.
std::vector<std::string> entry_names(const std::string& path) {
  std::vector<std::string> names;
  // A listing failure yields an empty list, so callers treat unreadable and empty directories
  // alike.
  if (auto entries = platform::list_dir(path)) {
    for (platform::DirEntry& entry : *entries) names.push_back(std::move(entry.name));
  }
  return names;
}

std::string collapse_slashes(std::string_view path) {
  std::string out;
  for (char c : path) {
    // Example: "packages//src" becomes "packages/src", which happens when a workspace prefix
    // already ends in '/'.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

// The text after the last "." of a name; nothing when the only "." is the first character.
std::string_view extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  // Example: "build.sh" gives "sh", while ".bashrc" and "Makefile" give nothing.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::vector<std::string> workspace_patterns(const std::string& dir) {
  std::vector<std::string> patterns;
  auto text = platform::read_file(join_path(dir, "package.json"));
  if (!text) return patterns;
  // Parsing without exceptions yields a discarded value on malformed JSON, which fails is_object,
  // so a broken package.json simply means no workspaces.
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object() || !doc.contains("workspaces")) return patterns;
  const nlohmann::json* list = &doc["workspaces"];
  // Both the array form and the object form with a packages array are accepted; non-string items
  // are ignored.
  if (list->is_object()) {
    if (!list->contains("packages")) return patterns;
    list = &(*list)["packages"];
  }
  if (!list->is_array()) return patterns;
  for (const nlohmann::json& item : *list) {
    if (item.is_string()) patterns.push_back(item.get<std::string>());
  }
  return patterns;
}

void add_workspace_roots(const std::string& dir, std::string pattern, std::set<std::string>& out) {
  // Backslashes become '/' so Windows-style patterns expand the same way.
  std::ranges::replace(pattern, '\\', '/');
  std::vector<std::string> entries;
  if (size_t star = pattern.find('*'); star != std::string::npos) {
    const std::string prefix = pattern.substr(0, star);
    const std::string listed = join_path(dir, prefix);
    for (const std::string& name : entry_names(listed)) {
      if (walk_skips(name) || !is_dir(join_path(listed, name))) continue;
      entries.push_back(collapse_slashes(prefix + name));
    }
  } else {
    entries.push_back(pattern);
  }
  for (const std::string& entry : entries) {
    std::string candidate = collapse_slashes(entry + "/src");
    // An entry becomes a root only if its src exists; patterns without '*' are used literally.
    if (platform::exists(join_path(dir, candidate))) out.insert(std::move(candidate));
  }
}

// Adds every directory down to `depth` levels below `rel` whose relative path ends in "/src".
void walk_for_src(const std::string& dir, const std::string& rel, int depth,
                  std::set<std::string>& out) {
  const std::string path = join_path(dir, rel);
  if (!is_dir(path)) return;
  // The walk starts at "", so a top-level src arrives as "src" and is not added here; detect_roots
  // adds it separately.
  if (rel.ends_with("/src")) out.insert(rel);
  if (depth <= 0) return;
  for (const std::string& name : entry_names(path)) {
    if (walk_skips(name) || !is_dir(join_path(path, name))) continue;
    walk_for_src(dir, rel.empty() ? name : rel + "/" + name, depth - 1, out);
  }
}

// Collects the extensions of the files below `path`. Directories reached through symbolic links
// are entered once only, so a link pointing back up the tree cannot make the walk endless.
void collect_extensions(const std::string& path, std::set<std::string>& seen,
                        std::unordered_set<std::string>& visited) {
  std::optional<std::string> canonical = platform::canonical_path(path);
  if (!canonical || !visited.insert(*canonical).second) return;
  for (const std::string& name : entry_names(path)) {
    const std::string child = join_path(path, name);
    FileKind kind = platform::file_kind(child);
    if (kind == FileKind::none) continue;
    if (kind == FileKind::directory) {
      // Directories named "tests" are also left out, so test-only file types do not shape the
      // extension list.
      if (!walk_skips(name) && name != "tests") collect_extensions(child, seen, visited);
      continue;
    }
    size_t dot = name.rfind('.');
    // The extension keeps its dot and starts at the last one, so "a.d.ts" counts as ".ts". Unlike
    // extension_of, a dotfile such as ".env" counts as ".env".
    if (dot != std::string::npos) seen.insert(name.substr(dot));
  }
}

bool locally_installed(const std::string& dir, std::string_view tool) {
  return platform::exists(join_path(dir, "node_modules/.bin/" + std::string(tool)));
}

bool runnable(const std::string& dir, std::string_view tool, std::string_view version_arg) {
  // A local node_modules/.bin entry counts without running anything. Otherwise the tool is run
  // from `dir` and counts only if it exits successfully.
  if (locally_installed(dir, tool)) return true;
  platform::ProcessRequest request;
  request.argv = {std::string(tool), std::string(version_arg)};
  request.cwd = dir;
  return platform::run_process(request).ok();
}

bool is_shell_script(const std::string& path, std::string_view name) {
  constexpr std::array<std::string_view, 6> kShellExtensions = {"sh",  "bash", "zsh",
                                                                "ksh", "dash", "bats"};
  if (std::ranges::find(kShellExtensions, extension_of(name)) != kShellExtensions.end()) {
    return true;
  }
  // Only a file starting with "#!" can be a hit; the rest need not be read whole.
  auto start = platform::read_file_prefix(path, 2);
  // Two bytes are read first so large files without a shebang are never loaded whole.
  if (!start || *start != "#!") return false;
  auto text = platform::read_file(path);
  if (!text || !platform::is_valid_utf8(*text)) return false;
  std::string_view first_line = std::string_view(*text).substr(0, text->find('\n'));
  if (first_line.ends_with('\r')) first_line.remove_suffix(1);
  // Any first line containing "sh" counts, e.g. "#!/bin/bash" or "#!/usr/bin/env zsh". A file that
  // is not valid UTF-8 is rejected.
  return first_line.find("sh") != std::string_view::npos;
}

bool search_shell(const std::string& path, int depth) {
  // has_shell_file starts at 5, so the root and five levels of subdirectories are searched; the
  // search stops at the first hit.
  if (depth < 0) return false;
  auto entries = platform::list_dir(path);
  if (!entries) return false;
  for (const platform::DirEntry& entry : *entries) {
    const std::string child = join_path(path, entry.name);
    FileKind kind = platform::file_kind(child);
    if (kind == FileKind::directory) {
      // .git and target are skipped in addition to the shared walk skips.
      if (!walk_skips(entry.name) && entry.name != ".git" && entry.name != "target" &&
          search_shell(child, depth - 1)) {
        return true;
      }
    } else if (kind == FileKind::regular && is_shell_script(child, entry.name)) {
      return true;
    }
  }
  return false;
}

bool has_workflow(const std::string& dir) {
  const std::string workflows = join_path(dir, ".github/workflows");
  for (const std::string& name : entry_names(workflows)) {
    std::string_view ext = extension_of(name);
    // Only regular files directly in .github/workflows with a .yml or .yaml extension count.
    if ((ext == "yml" || ext == "yaml") && platform::is_regular_file(join_path(workflows, name))) {
      return true;
    }
  }
  return false;
}

bool has_docs(const std::string& dir) {
  constexpr std::array<std::string_view, 8> kDocs = {"docs",
                                                     "rules",
                                                     "skills",
                                                     "README.md",
                                                     "CONTRIBUTING.md",
                                                     "CHANGELOG.md",
                                                     "SECURITY.md",
                                                     "CODE_OF_CONDUCT.md"};
  for (std::string_view doc : kDocs) {
    if (platform::exists(join_path(dir, doc))) return true;
  }
  // An existing source root also counts, so a project with sources qualifies even without any of
  // the documents above.
  for (const std::string& root : detect_roots(dir).roots) {
    if (platform::exists(join_path(dir, root))) return true;
  }
  return false;
}

}  // namespace

bool walk_skips(std::string_view name) {
  return std::ranges::find(kWalkSkips, name) != kWalkSkips.end();
}

DetectedRoots detect_roots(const std::string& dir) {
  std::set<std::string> found;
  for (std::string& pattern : workspace_patterns(dir)) {
    add_workspace_roots(dir, std::move(pattern), found);
  }
  if (platform::exists(join_path(dir, "src"))) found.insert("src");
  walk_for_src(dir, "", 3, found);
  for (const char* group : {"apps", "packages", "workers"}) walk_for_src(dir, group, 2, found);
  // When nothing is found, the default "src" is returned with the second field true, unlike any
  // found result.
  if (found.empty()) return DetectedRoots{{"src"}, true};
  // The set makes the roots sorted and free of duplicates.
  return DetectedRoots{{found.begin(), found.end()}, false};
}

std::vector<std::string> detect_extensions(const std::string& dir,
                                           const std::vector<std::string>& roots) {
  std::set<std::string> seen;
  std::unordered_set<std::string> visited;
  for (const std::string& root : roots) collect_extensions(join_path(dir, root), seen, visited);
  std::vector<std::string> out;
  for (const char* ext : {".ts", ".tsx", ".astro", ".js", ".jsx", ".vue", ".svelte"}) {
    if (seen.contains(ext)) out.emplace_back(ext);
  }
  // The output order follows this candidate list, not how often each extension appears. With no
  // known source files, .ts, .tsx and .astro are used.
  if (out.empty()) out = {".ts", ".tsx", ".astro"};
  return out;
}

std::vector<std::string> detect_skip_dirs(const std::string& dir) {
  std::vector<std::string> out = {"node_modules", "dist", "tests", ".worktrees"};
  for (const char* name : {".next", ".open-next", ".astro", "build", ".turbo", "coverage"}) {
    // The first four entries are always present; the optional build directories are appended, in
    // this order, only when they exist at the top level.
    if (platform::exists(join_path(dir, name)) && std::ranges::find(out, name) == out.end()) {
      out.emplace_back(name);
    }
  }
  return out;
}

bool has_shell_file(const std::string& dir) { return search_shell(dir, 5); }

DetectedCheckers detect_checkers(const std::string& dir) {
  DetectedCheckers out;
  // tsc needs both a tsconfig.json and a local install. The node tools are only looked up locally,
  // while shellcheck, actionlint and typos may also be found globally.
  if (platform::exists(join_path(dir, "tsconfig.json")) && locally_installed(dir, "tsc")) {
    out["tsc"] = true;
  }
  if (locally_installed(dir, "knip")) out["knip"] = true;
  if (locally_installed(dir, "jscpd")) out["jscpd"] = CheckerOptions{{"minTokens", 50}};
  if (locally_installed(dir, "depcruise")) out["depcruise"] = true;
  if (locally_installed(dir, "type-coverage")) out["type-coverage"] = true;
  // runnable is checked first, so the file search runs only when the tool is present; a present
  // tool still needs matching files.
  if (runnable(dir, "shellcheck", "--version") && has_shell_file(dir)) out["shellcheck"] = true;
  if (runnable(dir, "actionlint", "-version") && has_workflow(dir)) out["actionlint"] = true;
  if (runnable(dir, "typos", "--version") && has_docs(dir)) out["typos"] = true;
  // diff-shape is always enabled, with maxDirs 5.
  out["diff-shape"] = CheckerOptions{{"maxDirs", 5}};
  return out;
}

}  // namespace tarnwick
