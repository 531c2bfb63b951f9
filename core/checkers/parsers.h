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

// One actionlint finding.
struct ActionlintRecord {
  std::string file;
  uint32_t line = 1;
  uint32_t column = 1;
  std::string kind;  // "syntax-check", "expression", ...; "issue" when not given
  std::string message;

  bool operator==(const ActionlintRecord&) const = default;
};

// One word typos flagged.
struct TyposRecord {
  std::string file;
  uint32_t line = 1;
  std::string typo;
  std::vector<std::string> corrections;

  bool operator==(const TyposRecord&) const = default;
};

// `shellcheck --format=json` output: an array of comments, or an object holding it under
// `comments`. Blank output has no comment. Error: "shellcheck JSON parse error: {}".
std::expected<std::vector<ShellcheckRecord>, std::string> parse_shellcheck_output(
    std::string_view out);

// `actionlint -format '{{json .}}'` output: an array of findings. Blank output has no finding.
// Error: "actionlint JSON parse error: {}".
std::expected<std::vector<ActionlintRecord>, std::string> parse_actionlint_json(
    std::string_view out);

// actionlint's plain output: "{file}:{line}:{column}: {message} [{kind}]" lines, colour sequences
// removed; other lines (source snippets, summaries) are passed over.
std::vector<ActionlintRecord> parse_actionlint_text(std::string_view text);

// `typos --format json` output: one JSON value per line, of which the objects of type "typo" are
// findings. Error: "typos JSON parse error: line {}: {}", with no record kept.
std::expected<std::vector<TyposRecord>, std::string> parse_typos_output(std::string_view out);

// The part of the violation id that names an actionlint finding's kind: its ASCII letters
// (lower-cased), digits, "_" and "-", with a "-" for other characters where the text so far does
// not end with one, and no "-" at either end; "issue" when nothing is left.
std::string actionlint_kind_slug(std::string_view kind);

// Records as violations; the file is made project-relative and its line looked up under
// `project_root`.
Violation shellcheck_violation(const std::string& project_root, const ShellcheckRecord& record);
Violation actionlint_violation(const std::string& project_root, const ActionlintRecord& record);
Violation typos_violation(const std::string& project_root, const TyposRecord& record);

}  // namespace tarnwick
