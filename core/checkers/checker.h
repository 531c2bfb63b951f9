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
