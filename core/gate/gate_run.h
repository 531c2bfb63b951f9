#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/load_config.h"
#include "core/config/loaded_config.h"
#include "core/gate/baseline_file.h"
#include "core/gate/report.h"
#include "core/platform/output.h"
#include "core/rules/suppressions.h"
#include "core/scan/scope.h"
#include "core/scan/violation.h"

// The gate run: scan, severity gate, suppressions, ratchet, report.
namespace tarnwick {

struct GateResult {
  Findings findings;         // everything the scan found, raw (unmasked)
  std::vector<size_t> kept;  // positions in `findings` of the violations that block, in scan order
  bool blocked = false;      // exactly when `kept` is non-empty
  size_t baselined = 0;      // violations dropped because the baseline holds them
  std::vector<std::string> scan_messages;

  std::vector<Violation> kept_violations() const;
};

// What a gate command ends with: the exit status and the reported violations (raw, in report
// order), which a blocked staged run records as incidents. A whole-repository run records none and
// leaves the list empty.
struct GateOutcome {
  int exit_status = 0;
  std::vector<Violation> violations;
};

// New path -> old path of the files git reports as renamed in the index.
using RenameMap = std::map<std::string, std::string>;

// The tier stated on the command line, else commit for staged and repository runs and fast for a
// single file.
Tier effective_tier(ScopeKind scope, std::optional<Tier> stated);

// The severities the scope gates on: the `file` set for one file, the `staged` set otherwise.
const std::set<std::string>& severity_set(const LoadedConfig& config, ScopeKind scope);

// Keeps the violations whose severity is in `severities` and that no suppression entry matches.
std::vector<Violation> keep_gated(const std::vector<Violation>& violations,
                                  const std::set<std::string>& severities,
                                  const std::vector<Entry>& suppressions);

struct RatchetResult {
  std::vector<Violation> kept;
  size_t baselined = 0;
};

// Drops each violation whose fingerprint, or whose fingerprint under its file's former path, is
// in the baseline. Keeps the order of the rest.
RatchetResult subtract_baseline(const std::vector<Violation>& violations,
                                const BaselineEntries& baseline, const RenameMap& renames);

// Parses `git diff --cached -M --name-status --diff-filter=R -z` output.
RenameMap parse_rename_map(const std::string& z_output);

// Asks git in `project_root`; an empty map when git fails.
RenameMap staged_renames(const std::string& project_root);

// The whole gate run; warnings, the report or the clean line go to `out`. The result refers to
// the configuration's rules and must not outlive it.
GateResult run_gate(const LoadedConfig& config, const Scope& scope, std::optional<Tier> tier,
                    const platform::Writer& out);

// A gate command as the command line runs it: the human format writes to `err`; the JSON and GitHub
// formats capture the run's text and print their report on `out`.
GateOutcome run_gate_command(const LoadedConfig& config, const Scope& scope,
                             std::optional<Tier> tier, ReportFormat format,
                             const platform::Writer& out, const platform::Writer& err);

// The same for a configuration still waiting for its project root, which lets a single-file run
// in the fast tier scan while git answers.
GateOutcome run_gate_command(PendingConfig pending, const Scope& scope, std::optional<Tier> tier,
                             ReportFormat format, const platform::Writer& out,
                             const platform::Writer& err);

}  // namespace tarnwick
