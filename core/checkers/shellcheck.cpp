/*
 * Runs ShellCheck over the project's shell scripts and turns its JSON findings into violations.
 * shell_files picks the candidates: a walk of the whole tree for a "full" run, the scoped files
 * otherwise. It keeps those that is_shell_script accepts, by extension or by a "#!" line naming a
 * shell. run_shellcheck finds the program, passes every kept file to one --format=json invocation,
 * parses the output with parse_shellcheck_output and maps each record through
 * shellcheck_violation. A failure to start, a time-out, a parse error or an abnormal exit with no
 * findings becomes an error rather than a violation.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "core/checkers/checker.h"
#include "core/checkers/parsers.h"
#include "core/checkers/report_fields.h"
#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kResolution =
    "Fix the ShellCheck finding; use a narrow shellcheck directive only when intentional.";

// Matched against an entry's own name at any depth, not against its path, and only for
// directories: a file with one of these names is still listed.
constexpr std::array<std::string_view, 3> kNeverEntered = {"node_modules", "target", ".git"};

// Every non-directory entry below the project root, as project-relative paths, without entering
// dependency, build and git directories or the configured skipped ones; sorted by path text.
std::vector<std::string> walk_project(const LoadedConfig& config) {
  std::vector<std::string> paths;
  // A depth-first walk with an explicit stack; the empty string stands for the root itself, so the
  // root's entries get no leading "/".
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    std::string dir = std::move(pending.back());
    pending.pop_back();
    auto entries = platform::list_dir(platform::join_path(config.project_root, dir));
    // An unreadable directory is skipped without an error, and the rest of the walk goes on.
    if (!entries) continue;
    for (const platform::DirEntry& e : *entries) {
      std::string rel = dir.empty() ? e.name : dir + "/" + e.name;
      if (e.kind != platform::FileKind::directory) {
        // Only the stored result is converted to UTF-8. The raw `rel` is what gets pushed for
        // directories, so they are still listed by their real names.
        paths.push_back(platform::lossy_utf8(rel));
      } else if (std::ranges::find(kNeverEntered, e.name) == kNeverEntered.end() &&
                 !config.skip_dirs.contains(e.name)) {
        pending.push_back(std::move(rel));
      }
    }
  }
  // The stack visits directories in reverse push order, so the sort makes the result independent
  // of walk order; for example, "a/b.sh" comes before "b.sh".
  std::ranges::sort(paths);
  return paths;
}

// A first line such as "#!/bin/sh" or "#!/usr/bin/env bash".
bool has_shell_interpreter_line(const std::string& path) {
  auto start = platform::read_file_prefix(path, 2);
  if (!start || *start != "#!") return false;  // most files: no need to read them whole
  auto text = platform::read_file(path);
  // Text that isn't valid UTF-8 is treated as not a script.
  if (!text || !platform::is_valid_utf8(*text)) return false;
  // `first` is the whole first line, or the whole text when there is no newline. Any "sh" in it
  // counts, so "#!/usr/bin/env bash" matches through "bash".
  std::string_view first = std::string_view(*text).substr(0, text->find('\n'));
  return first.size() > 1 && first.starts_with("#!") && first.find("sh") != std::string_view::npos;
}

// The code may be a number (2086 gives "SC2086") or a string, with or without the "SC" prefix. A
// missing code, or one of any other JSON type, gives "SC0000".
std::string code_of(const Json& comment) {
  auto it = comment.find("code");
  if (it == comment.end()) return "SC0000";
  if (it->is_number()) return "SC" + it->dump();
  if (it->is_string()) {
    const std::string& code = it->get_ref<const std::string&>();
    return code.starts_with("SC") ? code : "SC" + code;
  }
  return "SC0000";
}

}  // namespace

// `rel` must be project-relative. A listed extension accepts the file outright; otherwise its
// interpreter line decides. Directories and missing paths fail the regular-file test first.
bool is_shell_script(const std::string& project_root, const std::string& rel) {
  std::string path = platform::join_path(project_root, rel);
  if (!platform::is_regular_file(path)) return false;
  static constexpr std::array<std::string_view, 6> kShellExtensions = {"sh",   "bash", "dash",
                                                                       "bats", "zsh",  "ksh"};
  if (std::optional<std::string_view> ext = file_extension(rel);
      ext && std::ranges::find(kShellExtensions, *ext) != kShellExtensions.end()) {
    return true;
  }
  return has_shell_interpreter_line(path);
}

std::vector<std::string> shell_files(const LoadedConfig& config, const CheckScope& scope) {
  // A "full" scope carries no files (scoped_files is empty there), so the tree is walked instead.
  std::vector<std::string> candidates =
      scope.name == "full" ? walk_project(config) : scoped_files(config.project_root, scope);
  std::vector<std::string> files;
  for (const std::string& candidate : candidates) {
    // Candidates are made project-relative first, because is_shell_script joins them to the root
    // and the same form is passed to the tool.
    std::string rel = normalize_tool_path(config.project_root, candidate);
    if (is_shell_script(config.project_root, rel)) files.push_back(std::move(rel));
  }
  return files;
}

std::expected<std::vector<ShellcheckRecord>, std::string> parse_shellcheck_output(
    std::string_view out) {
  std::string_view text = platform::trim_unicode(out);
  // Blank output after trimming means no findings, not a parse error.
  if (text.empty()) return std::vector<ShellcheckRecord>{};
  auto doc = platform::json::parse(text);
  if (!doc) return std::unexpected(fmt::format("shellcheck JSON parse error: {}", doc.error()));
  const Json* comments = &*doc;
  // Accepts either a bare array of comments or an object holding that array under "comments". An
  // object without the key, or any non-array value, gives no records.
  if (doc->is_object()) {
    auto it = doc->find("comments");
    comments = it != doc->end() ? &*it : nullptr;
  }
  std::vector<ShellcheckRecord> records;
  if (comments == nullptr || !comments->is_array()) return records;
  for (const Json& comment : *comments) {
    if (!comment.is_object()) continue;
    const std::string* file = string_field(comment, "file");
    const std::string* message = string_field(comment, "message");
    // Comments without a file or a message are dropped rather than reported with blanks.
    if (file == nullptr || file->empty() || message == nullptr || message->empty()) continue;
    const std::string* level = string_field(comment, "level");
    // A line that position_field can't give becomes 1, and a missing level becomes "warning".
    records.push_back(ShellcheckRecord{*file, position_field(comment, "line").value_or(1),
                                       code_of(comment), level ? *level : "warning", *message});
  }
  return records;
}

Violation shellcheck_violation(const std::string& project_root, const ShellcheckRecord& record) {
  Violation v;
  v.id = "shellcheck-" + record.code;
  // "error" maps to critical and "warning" to high; any other level, known or not, maps to medium.
  v.severity = record.level == "error" ? "critical" : record.level == "warning" ? "high" : "medium";
  v.category = "shell";
  v.file = normalize_tool_path(project_root, record.file);
  v.line = record.line;
  v.full_line = source_line(project_root, v.file, v.line);
  // For example, code "SC2086" and message "Double quote to prevent globbing" give "SC2086: Double
  // quote to prevent globbing", cut at 90 characters.
  v.text = excerpt(fmt::format("{}: {}", record.code, record.message), kTextExcerpt);
  v.resolution = kResolution;
  v.engine = "checker:shellcheck";
  return v;
}

Availability detect_shellcheck(const LoadedConfig& config, const CheckerTable& table) {
  return program_availability(config.project_root, table, "shellcheck", "--version");
}

CheckerOutput run_shellcheck(const LoadedConfig& config, const CheckerTable& table,
                             const CheckScope& scope) {
  std::optional<std::string> program =
      find_program(config.project_root, table, "shellcheck", "--version");
  // Unlike detection, a program that can't be found at run time is reported as an error.
  if (!program) return CheckerOutput{{}, {"no shellcheck binary"}};
  std::vector<std::string> files = shell_files(config, scope);
  // With no shell files, shellcheck is never started and the output is empty.
  if (files.empty()) return {};

  std::vector<std::string> argv = {*program, "--format=json"};
  if (table.boolean("externalSources").value_or(false)) argv.push_back("--external-sources");
  // All files go to one invocation; each comment names its own file in its "file" field.
  argv.insert(argv.end(), files.begin(), files.end());
  ToolRun run = run_tool(config.project_root, argv, table_time_limit(table));
  // Only a failure to start or a time-out stops here. Exit codes are judged after parsing, because
  // findings arrive with a non-zero exit.
  if (!run.started || run.timed_out) {
    return CheckerOutput{{}, {"shellcheck failed: " + run_failure(run)}};
  }
  auto records = parse_shellcheck_output(run.out);
  if (!records) return CheckerOutput{{}, {records.error()}};

  CheckerOutput output;
  for (const ShellcheckRecord& record : *records) {
    output.violations.push_back(shellcheck_violation(config.project_root, record));
  }
  // Exit codes 0 and 1 are normal; anything else counts only when no finding came out of it.
  if (output.violations.empty() && (!run.exited || run.exit_code >= 2)) {
    // Only standard error is quoted here, trimmed and cut at 180 characters.
    std::string err(platform::trim_unicode(run.err));
    output.errors.push_back("shellcheck failed: " + excerpt(err, kOutputExcerpt));
  }
  return output;
}

}  // namespace tarnwick
