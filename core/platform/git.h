#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/platform/process.h"

namespace tarnwick::platform {

// Runs `git` with `args` in `cwd` and returns its standard output bytes when it started and exited
// with status 0; nothing otherwise (no answer). Never prints anything.
std::optional<std::string> git_output(const std::vector<std::string>& args, const std::string& cwd);

// The same in two steps, for a caller with other work to do while git runs: start_git returns at
// once, git_answer takes the finished run.
ChildProcess start_git(const std::vector<std::string>& args, const std::string& cwd);
std::optional<std::string> git_answer(ProcessResult run);

// Splits NUL-separated git output (`-z`) into its fields, dropping a final empty field.
std::vector<std::string> split_nul(const std::string& output);

}  // namespace tarnwick::platform
