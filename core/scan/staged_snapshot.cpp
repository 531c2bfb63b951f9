#include "core/scan/staged_snapshot.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/platform/files.h"
#include "core/platform/git_index.h"
#include "core/platform/paths.h"

namespace tarnwick {

namespace {

bool is_regular_mode(const std::string& mode) { return mode == "100644" || mode == "100755"; }

// Whether the working-tree file holds exactly the staged blob. A missing file, or one that is not
// a regular file, does not.
bool working_tree_agrees(const std::string& project_root, const StagedFile& file,
                         std::string& buffer) {
  const std::string full = platform::join_path(project_root, file.path);
  if (!platform::is_regular_file(full)) return false;
  if (!platform::read_file_into(full, buffer)) return false;
  return platform::git_blob_id(buffer, file.object.size()) == file.object;
}

}  // namespace

StagedSnapshot read_staged_snapshot(const std::string& project_root,
                                    const std::vector<StagedFile>& staged) {
  StagedSnapshot snap;
  std::vector<std::string> to_fetch;  // object ids, in order
  std::vector<std::string> fetched_for;
  std::string buffer;
  for (const StagedFile& file : staged) {
    if (file.unmerged) {
      snap.paths.push_back(file.path);
      snap.messages.push_back(
          fmt::format("{}: unmerged (merge conflict) — checked as in the working tree", file.path));
      continue;
    }
    if (!is_regular_mode(file.mode)) continue;  // a symbolic link or a submodule: no text
    snap.paths.push_back(file.path);
    if (working_tree_agrees(project_root, file, buffer)) continue;
    ++snap.unstaged;
    if (platform::is_empty_blob_id(file.object)) {
      // Nothing staged yet (`git add -N`), or an empty file: the empty blob may not be stored.
      snap.contents.emplace(file.path, std::string());
      continue;
    }
    to_fetch.push_back(file.object);
    fetched_for.push_back(file.path);
  }
  if (to_fetch.empty()) return snap;

  auto blobs = platform::read_blobs(project_root, to_fetch);
  std::vector<std::string> unread;
  for (size_t i = 0; i < fetched_for.size(); ++i) {
    if (blobs && i < blobs->size() && (*blobs)[i]) {
      snap.contents.emplace(fetched_for[i], std::move(*(*blobs)[i]));
    } else {
      unread.push_back(fetched_for[i]);
    }
  }
  if (!unread.empty()) {
    // The working tree is not what will be committed, so these are not checked at all.
    std::erase_if(snap.paths, [&](const std::string& p) {
      return std::find(unread.begin(), unread.end(), p) != unread.end();
    });
    for (const std::string& path : unread) {
      snap.messages.push_back(
          fmt::format("{}: staged content could not be read from git — not checked", path));
    }
  }
  return snap;
}

std::optional<std::string> unstaged_message(const StagedSnapshot& snapshot) {
  if (snapshot.unstaged == 0) return std::nullopt;
  return fmt::format(
      "{} staged file(s) also have unstaged changes — the checkers saw the working tree, the "
      "rules the staged content",
      snapshot.unstaged);
}

}  // namespace tarnwick
