#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/scan/enumerate.h"
#include "core/scan/regex_stage.h"

namespace tarnwick {

// What a staged run reads: the content each staged file has in git's index, which is what the
// commit will hold. Only files whose working-tree copy differs from the index carry their staged
// content here; the others are read in place.
struct StagedSnapshot {
  // The staged files to check, in the order given: regular files of the index. Symbolic links
  // and submodules are left out.
  std::vector<std::string> paths;
  ContentOverrides contents;          // staged content of the files whose working-tree copy differs
  size_t unstaged = 0;                // staged files whose working-tree copy differs from the index
  std::vector<std::string> messages;  // files that are unmerged or whose content git cannot give
};

// Compares each staged file with its working-tree copy (by git blob id) and reads the staged
// content of those that differ with one git command; where all agree, no command runs. Unmerged
// files (a conflict in progress) are checked as the working tree holds them, with a message.
StagedSnapshot read_staged_snapshot(const std::string& project_root,
                                    const std::vector<StagedFile>& staged);

// The notice for the checkers, which always see the working tree; nothing when it agrees with
// the index.
std::optional<std::string> unstaged_message(const StagedSnapshot& snapshot);

}  // namespace tarnwick
