#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audit/git_facts.h"
#include "core/audit/report.h"
#include "core/config/loaded_config.h"
#include "core/platform/output.h"
#include "core/stats/rows.h"

// The `audit` command: the repository measures plus the project's own records (baseline,
// suppressions, checker health, incident log). It only reads; nothing it finds is an error.
namespace tarnwick {

// The number of baselined fingerprints in a baseline file's text: the members of its "entries"
// object (0 when the text is not JSON or "entries" is neither an object nor an array).
size_t baseline_entry_count(std::string_view text);

// The "burn-down: ..." line for snapshots from oldest to newest; nothing with fewer than two.
std::optional<std::string> burn_down_line(const std::vector<BaselineSnapshot>& history);

// The snapshots of `baseline_rel` (relative to the project root), oldest first: one log query and
// one show per commit.
std::vector<BaselineSnapshot> baseline_history(const GitRunner& git,
                                               const std::string& baseline_rel);

// "Ratchet progress + burn-down" from the baseline entry count and the current count.
std::vector<std::string> ratchet_lines(size_t baseline_entries, size_t current);

// "Exemptions & checker health" lines.
std::vector<std::string> exemption_lines(const LoadedConfig& config);

// "Gate effectiveness" lines for the project's incident rows.
std::vector<std::string> effectiveness_lines(const std::vector<Row>& rows);

// The whole report. Scan warnings go to `err` as they would in a gate run.
AuditReport build_audit_report(const LoadedConfig& config, uint32_t window_days,
                               const platform::Writer& err);

// The forms `audit` gives the report in.
struct AuditForms {
  bool json = false;                     // JSON instead of text on standard output
  std::optional<std::string> html_path;  // also the page form, written to this file
};

// `audit`: prints the report (text, or JSON) and a newline, then writes the page when asked;
// status 0. A page that cannot be written is the error "write {path}: {reason}".
std::expected<int, std::string> run_audit_command(const LoadedConfig& config, uint32_t window_days,
                                                  const AuditForms& forms,
                                                  const platform::Writer& out,
                                                  const platform::Writer& err);

}  // namespace tarnwick
