#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/scan/violation.h"

// What the shell, workflow and spelling checkers read from their programs' output, as plain
// records, and how each record becomes a violation. The parsers are pure functions of the output
// text; an error they return is the checker's error text as the run reports it.
namespace tarnwick {

// One shellcheck comment.
struct ShellcheckRecord {
  std::string file;
  uint32_t line = 1;
  std::string code;   // "SC" and the rule number, "SC0000" when the comment has none
  std::string level;  // "error", "warning", "info", "style", ...
  std::string message;

  bool operator==(const ShellcheckRecord&) const = default;
};

// `shellcheck --format=json` output: an array of comments, or an object holding it under
// `comments`. Blank output has no comment. Error: "shellcheck JSON parse error: {}".
std::expected<std::vector<ShellcheckRecord>, std::string> parse_shellcheck_output(
    std::string_view out);

// Records as violations; the file is made project-relative and its line looked up under
// `project_root`.
Violation shellcheck_violation(const std::string& project_root, const ShellcheckRecord& record);

}  // namespace tarnwick
