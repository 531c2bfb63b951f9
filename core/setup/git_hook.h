#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

// The pre-commit hook installer: keeps a managed block of shell text, between marker lines, in
// git's pre-commit hook so that every commit runs `tarnwick --staged` from the repository root.
// Whatever else the hook does stays; an earlier copy of the block is replaced; a final `exec` line
// keeps handing over after the block.
namespace tarnwick {

// The eleven lines of the managed block, joined with line feeds, no line feed after the last.
extern const std::string_view kHookBlock;

enum class HookFailureKind { io, tool };

struct HookFailure {
  HookFailureKind kind = HookFailureKind::io;
  std::string text;
};
// "io: {}" or "tool: {}", as the command line reports it.
std::string describe(const HookFailure& failure);

struct HookInstall {
  std::string path;    // the hook file
  std::string status;  // "created", "updated", "appended" or "unchanged"
};

// Installs the block into the pre-commit hook of the repository holding `project_dir` (hooks
// directory from `git rev-parse --git-path hooks`, so core.hooksPath and linked worktrees are
// honoured) and makes the file executable. Refuses, as a tool failure, a repository whose hooks
// are switched off (empty core.hooksPath) and a hook file another hook manager generates, with
// the way to add the gate there instead.
std::expected<HookInstall, HookFailure> install_pre_commit_hook(const std::string& project_dir);

// The pure half, for tests: the hook file's new content, given its current content (nothing when
// there is no file).
struct HookEdit {
  std::string content;
  std::string status;
};
HookEdit edit_hook_text(const std::optional<std::string>& existing);

// The hook manager that generated `content` ("husky", "lefthook", "pre-commit"), when one did and
// inserting the block could leave it where the manager's script skips it.
std::optional<std::string> foreign_hook_manager(std::string_view content);

}  // namespace tarnwick
