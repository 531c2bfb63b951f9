#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/loaded_config.h"
#include "core/scan/path_list.h"
#include "core/scan/scope.h"

namespace tarnwick {

// What discovery needs from the configuration.
struct EnumerationInputs {
  std::string project_root;
  std::vector<std::string> root_texts;  // as written, for the root filter
  std::vector<std::string> root_paths;  // joined to the project root, for the walk
  std::set<std::string> extensions;     // each with its leading dot
  std::set<std::string> skip_dirs;      // directory names the walk never enters
};

EnumerationInputs enumeration_inputs(const LoadedConfig& config);

// The project-relative paths ("/" separators) a run covers. Never fails: git problems, unreadable
// directories, missing files and paths outside the project just give fewer paths.
//   file:   the one named file, when it is cleaned into the project, passes the root filter and
//           the extension test, and exists;
//   staged: the staged (not deleted) files passing the root filter and the extension test, in
//           git's order;
//   repo:   every regular file with a scanned extension under the roots, sorted by byte order;
//           overlapping roots list shared files twice.
std::vector<std::string> enumerate(const Scope& scope, const EnumerationInputs& inputs);

// The repository scope's list as `enumerate` gives it, kept compactly.
PathList enumerate_repo(const EnumerationInputs& inputs);

// A staged file as the index holds it.
struct StagedFile {
  std::string path;       // project-relative, "/" separators
  std::string mode;       // "100644", "100755", "120000" (symbolic link), "160000" (submodule)
  std::string object;     // the staged blob's id
  bool unmerged = false;  // an unresolved conflict: no staged blob yet
};

// The files of the staged scope (as `enumerate` lists them) with their index entries, from the
// same single git command.
std::vector<StagedFile> enumerate_staged_files(const EnumerationInputs& inputs);

// The `--file` argument as a project-relative path: an absolute path loses the project root in
// front (whole components), backslashes become "/", "." components go and each ".." removes the
// component before it. Nothing when the path lies outside the project or climbs above it.
std::optional<std::string> clean_file_argument(std::string_view path,
                                               std::string_view project_root);

// True when `path` equals a root text or starts with it followed by "/" (plain text comparison).
bool passes_root_filter(std::string_view path, const std::vector<std::string>& root_texts);

// True when the last component has an extension (a "." that is not its first character) that,
// with its dot, is in `extensions`.
bool has_scanned_extension(std::string_view path, const std::set<std::string>& extensions);

// True for paths ending in ".test.ts" or ".test.tsx"; rules skip these unless they opt in.
bool is_test_file(std::string_view path);

}  // namespace tarnwick
