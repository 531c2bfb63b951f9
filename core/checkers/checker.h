#pragma once

#include <span>
#include <string_view>

#include "core/checkers/checker_table.h"
#include "core/checkers/shared.h"
#include "core/config/loaded_config.h"

namespace tarnwick {

// One row of the checker registry. `detect` only looks (programs and inputs exist); `run` does the
// analysis and may be called on a worker thread, so it touches nothing shared but the file system.
struct CheckerRow {
  std::string_view name;  // the key of its [checkers.<name>] table
  Availability (*detect)(const LoadedConfig& config, const CheckerTable& table);
  CheckerOutput (*run)(const LoadedConfig& config, const CheckerTable& table,
                       const CheckScope& scope);
};

// The ten checkers in registry order, which is also the order of their messages, findings and
// health observations.
std::span<const CheckerRow> checker_registry();

// Each checker's pair of operations, one file per checker.
Availability detect_diff_shape(const LoadedConfig& config, const CheckerTable& table);
CheckerOutput run_diff_shape(const LoadedConfig& config, const CheckerTable& table,
                             const CheckScope& scope);

Availability detect_tsc(const LoadedConfig& config, const CheckerTable& table);
CheckerOutput run_tsc(const LoadedConfig& config, const CheckerTable& table,
                      const CheckScope& scope);

Availability detect_knip(const LoadedConfig& config, const CheckerTable& table);
CheckerOutput run_knip(const LoadedConfig& config, const CheckerTable& table,
                       const CheckScope& scope);

Availability detect_jscpd(const LoadedConfig& config, const CheckerTable& table);
CheckerOutput run_jscpd(const LoadedConfig& config, const CheckerTable& table,
                        const CheckScope& scope);

Availability detect_depcruise(const LoadedConfig& config, const CheckerTable& table);
CheckerOutput run_depcruise(const LoadedConfig& config, const CheckerTable& table,
                            const CheckScope& scope);

Availability detect_type_coverage(const LoadedConfig& config, const CheckerTable& table);
CheckerOutput run_type_coverage(const LoadedConfig& config, const CheckerTable& table,
                                const CheckScope& scope);

// The compiler's arguments for one project: a type check without output files and with plain
// diagnostics, and, when `build_info_dir` is given, incremental mode with the project's
// build-info file there.
std::vector<std::string> tsc_arguments(const std::string& project_root, const std::string& project,
                                       const std::optional<std::string>& build_info_dir);

// jscpd's arguments after the program: the roots, the token threshold, the JSON report into
// `report_dir`, absolute paths in the report (so files of different roots stay apart) and no
// console output.
std::vector<std::string> jscpd_arguments(const LoadedConfig& config, const CheckerTable& table,
                                         const std::string& report_dir);

// The dependency-cruiser rules file: the table's `rules` (relative to the configuration
// directory), depcruise.cjs there, then .dependency-cruiser.js, .cjs or .json in the project root.
std::optional<std::string> depcruise_rules_file(const LoadedConfig& config,
                                                const CheckerTable& table);
// dependency-cruiser's whole JSON result over the roots, as the checker runs it (the audit's
// module graph reads its "modules"). Errors are the checker's: no binary, no rules file, the
// tool failing or printing something other than JSON.
std::expected<std::string, std::string> depcruise_json(const LoadedConfig& config,
                                                       const CheckerTable& table);

Availability detect_seepcheck(const LoadedConfig& config, const CheckerTable& table);
CheckerOutput run_seepcheck(const LoadedConfig& config, const CheckerTable& table,
                            const CheckScope& scope);

Availability detect_shellcheck(const LoadedConfig& config, const CheckerTable& table);
CheckerOutput run_shellcheck(const LoadedConfig& config, const CheckerTable& table,
                             const CheckScope& scope);

Availability detect_actionlint(const LoadedConfig& config, const CheckerTable& table);
CheckerOutput run_actionlint(const LoadedConfig& config, const CheckerTable& table,
                             const CheckScope& scope);

Availability detect_typos(const LoadedConfig& config, const CheckerTable& table);
CheckerOutput run_typos(const LoadedConfig& config, const CheckerTable& table,
                        const CheckScope& scope);

// The files shellcheck is given: the staged or the run's files ("staged", "file"), or every file
// below the project root outside node_modules, target, .git and the skipped directories ("full",
// sorted), keeping the shell scripts.
std::vector<std::string> shell_files(const LoadedConfig& config, const CheckScope& scope);
// A regular file with a shell extension (sh, bash, dash, bats, zsh, ksh), or a text file whose
// first line is an interpreter line naming a shell ("#!/bin/sh", "#!/usr/bin/env bash").
bool is_shell_script(const std::string& project_root, const std::string& rel);

// The workflow files actionlint is given: the .yml and .yaml files directly or further below
// .github/workflows among the staged or the run's files, or those listed in that directory
// ("full", sorted).
std::vector<std::string> workflow_files(const LoadedConfig& config, const CheckScope& scope);

// What typos checks: the source roots, then the documentation (docs, rules, skills, README.md,
// CONTRIBUTING.md, CHANGELOG.md, SECURITY.md, CODE_OF_CONDUCT.md), each once and only when it
// exists.
std::vector<std::string> typos_targets(const LoadedConfig& config);
// The targets for "full"; otherwise the staged or the run's regular files equal to a target or
// inside one.
std::vector<std::string> typos_paths(const LoadedConfig& config, const CheckScope& scope);

// seepcheck's JSON report: its own errors, and its findings with a known severity and a file.
CheckerOutput parse_seepcheck_output(std::string_view json_text);

// The diff-shape rule itself: one finding when the staged files spread over more than `max_dirs`
// areas (a root and the first directory below it) of the source roots.
CheckerOutput diff_shape_output(const std::vector<std::string>& root_texts,
                                const std::vector<std::string>& staged, uint64_t max_dirs);

}  // namespace tarnwick
