#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

// Runs `git` with `args` in `cwd` and returns its standard output bytes when it started and exited
// with status 0; nothing otherwise (no answer). Never prints anything.
std::optional<std::string> git_output(const std::vector<std::string>& args, const std::string& cwd);

// Splits NUL-separated git output (`-z`) into its fields, dropping a final empty field.
std::vector<std::string> split_nul(const std::string& output);

}  // namespace tarnwick::platform
