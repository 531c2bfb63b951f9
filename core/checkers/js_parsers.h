#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/checkers/shared.h"
#include "core/scan/violation.h"

// What the TypeScript compiler and the JavaScript project checkers (knip, jscpd, depcruise,
// type-coverage) read from their programs' output, as plain records, and how each record becomes
// a violation. The parsers are pure functions of the output text.
namespace tarnwick {

// One compiler diagnostic: "{file}({line},{column}): error {code}: {message}" and the indented
// lines that continue its message.
struct TscDiagnostic {
  std::string file;  // as the compiler printed it, "\" turned into "/"
  uint32_t line = 1;
  std::string code;  // "TS2322"
  std::string message;

  bool operator==(const TscDiagnostic&) const = default;
};

// What one compiler run printed on standard output.
struct TscOutput {
  std::vector<TscDiagnostic> diagnostics;
  // Errors without a file ("error TS5083: Cannot read file ..."), as "{code}: {message}".
  std::vector<std::string> compiler_errors;

  bool operator==(const TscOutput&) const = default;
};

TscOutput parse_tsc_output(std::string_view out);

// The name of a project's build-info file in the cache directory: "tsc-{}.tsbuildinfo" with every
// run of characters other than letters, digits, "_", "." and "-" in the project text replaced by
// one "_" (so "packages/web app/tsconfig.json" gives "tsc-packages_web_app_tsconfig.json...").
std::string tsc_build_info_name(std::string_view project);

Violation tsc_violation(const std::string& project_root, const TscDiagnostic& diagnostic);

// One knip finding.
struct KnipRecord {
  std::string type;  // files, dependencies, devDependencies, unlisted, exports, types, duplicates
  std::string file;
  std::string name;
  uint32_t line = 1;

  bool operator==(const KnipRecord&) const = default;
};

// `knip --reporter json` output: the unused files (a top-level `files` list of paths, or the
// `files` items of an issue, as newer knip prints them) and the findings of each issue. Error:
// "knip JSON parse error: {}".
std::expected<std::vector<KnipRecord>, std::string> parse_knip_output(std::string_view out);

Violation knip_violation(const std::string& project_root, const KnipRecord& record);

// One clone jscpd found: the same code in two places.
struct JscpdRecord {
  std::string first_file;
  std::string second_file;
  uint32_t first_start = 1;
  uint32_t first_end = 1;
  uint32_t second_start = 1;
  uint32_t second_end = 1;
  uint32_t lines = 0;

  bool operator==(const JscpdRecord&) const = default;
};

// jscpd's `jscpd-report.json`. Error: "jscpd JSON parse error: {} at line {} column {}".
std::expected<std::vector<JscpdRecord>, std::string> parse_jscpd_report(std::string_view report);

// The clones as violations, each on the side that belongs to the run: the first file in a
// whole-repository run; otherwise the first file when it is one of the scope's files, else the
// second, else none. File names are made project-relative first.
std::vector<Violation> jscpd_violations(const std::string& project_root,
                                        const std::vector<JscpdRecord>& records,
                                        const CheckScope& scope);

// One dependency-cruiser rule violation.
struct DepcruiseRecord {
  std::string rule;      // "unknown" when the violation names none
  std::string severity;  // error, warn, info, ignore; "error" when not given
  std::string from;
  std::string to;

  bool operator==(const DepcruiseRecord&) const = default;
};

// `depcruise --output-type json` output: `summary.violations`. Error:
// "depcruise JSON parse error: {}".
std::expected<std::vector<DepcruiseRecord>, std::string> parse_depcruise_output(
    std::string_view out);

// Only warn and error violations from a module block; info and the others inform.
std::optional<Violation> depcruise_violation(const DepcruiseRecord& record);

// One expression type-coverage counts as any.
struct TypeCoverageRecord {
  std::string file;
  uint32_t line = 1;
  std::string name;

  bool operator==(const TypeCoverageRecord&) const = default;
};

// `type-coverage --detail` output: "{file}:{line}:{column}: {name}" lines; the project root is
// removed from the start of absolute file paths.
std::vector<TypeCoverageRecord> parse_type_coverage_output(std::string_view out,
                                                           std::string_view project_root);

Violation type_coverage_violation(const std::string& project_root,
                                  const TypeCoverageRecord& record);

}  // namespace tarnwick
