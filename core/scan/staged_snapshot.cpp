#include "core/scan/staged_snapshot.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "core/platform/files.h"
#include "core/platform/git_index.h"
#include "core/platform/paths.h"

namespace tarnwick {

namespace {

bool is_regular_mode(const std::string& mode) { return mode == "100644" || mode == "100755"; }

// How a path stands in the index.
struct Standing {
  const platform::IndexEntry* merged = nullptr;  // the stage-0 entry
  bool unmerged = false;
};

// Whether the working-tree file holds exactly the blob `entry` names. A missing file, or one that
// is not a regular file, does not.
bool working_tree_agrees(const std::string& project_root, const platform::IndexEntry& entry,
                         std::string& buffer) {
  const std::string full = platform::join_path(project_root, entry.path);
  if (!platform::is_regular_file(full)) return false;
  if (!platform::read_file_into(full, buffer)) return false;
  return platform::git_blob_id(buffer, entry.object.size()) == entry.object;
}

}  // namespace

StagedSnapshot read_staged_snapshot(const std::string& project_root,
                                    const std::vector<std::string>& paths) {
  StagedSnapshot snap;
  auto entries = platform::read_index_entries(project_root, paths);
  if (!entries) {
    snap.paths = paths;
    snap.messages.emplace_back(
        "could not list git's index — staged files were checked as the working tree holds them");
    return snap;
  }
  std::map<std::string_view, Standing> standing;
  for (const platform::IndexEntry& entry : *entries) {
    Standing& s = standing[entry.path];
    if (entry.stage == 0) {
      s.merged = &entry;
    } else {
      s.unmerged = true;
    }
  }

  std::vector<std::string> to_fetch;  // object ids, in order
  std::vector<std::string> fetched_for;
  std::string buffer;
  for (const std::string& path : paths) {
    auto it = standing.find(path);
    if (it == standing.end()) continue;  // unstaged again since it was listed
    const Standing& s = it->second;
    if (s.unmerged) {
      snap.paths.push_back(path);
      snap.messages.push_back(
          fmt::format("{}: unmerged (merge conflict) — checked as in the working tree", path));
      continue;
    }
    const platform::IndexEntry& entry = *s.merged;
    if (!is_regular_mode(entry.mode)) continue;  // a symbolic link or a submodule: no text
    snap.paths.push_back(path);
    if (working_tree_agrees(project_root, entry, buffer)) continue;
    ++snap.unstaged;
    if (platform::is_empty_blob_id(entry.object)) {
      // Nothing staged yet (`git add -N`), or an empty file: the empty blob may not be stored.
      snap.contents.emplace(path, std::string());
      continue;
    }
    to_fetch.push_back(entry.object);
    fetched_for.push_back(path);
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
