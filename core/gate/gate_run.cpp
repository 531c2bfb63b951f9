#include "core/gate/gate_run.h"

#include <fmt/format.h>

#include "core/pipeline/scan.h"
#include "core/platform/git.h"
#include "core/platform/memory.h"
#include "core/platform/text.h"
#include "core/scan/fingerprint.h"
#include "core/scan/progress.h"

namespace tarnwick {

namespace {

void write_warnings(const std::vector<std::string>& messages, const platform::Writer& out) {
  for (const std::string& m : messages) (void)out.write(warning_line(m));
}

// Loads the suppressions, reporting a malformed file once; no entries then.
std::vector<Entry> suppression_entries(const LoadedConfig& config, const platform::Writer& out) {
  Suppressions loaded = load_suppressions(config.suppressions_path);
  if (loaded.warning) {
    (void)out.write(warning_line(
        fmt::format("suppressions.json malformed ({}) — treating as EMPTY", *loaded.warning)));
  }
  return std::move(loaded.entries);
}

// Reads the baseline and says why it will not help: a malformed file, or none at all while there
// is something to report.
BaselineEntries load_baseline_for_gate(const LoadedConfig& config, bool anything_gated,
                                       const platform::Writer& out) {
  Baseline baseline = read_baseline(config.baseline_path);
  if (baseline.error) {
    (void)out.write(warning_line(fmt::format(
        "baseline.json malformed ({}) — treating as EMPTY (everything is new)", *baseline.error)));
  } else if (baseline.missing && anything_gated) {
    (void)out.write(
        warning_line("no baseline — run: tarnwick baseline --config <config> to absorb "
                     "pre-existing violations"));
  }
  return std::move(baseline.entries);
}

bool is_rename_status(std::string_view status) {
  if (!status.starts_with('R')) return false;
  for (char c : status.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

Tier effective_tier(ScopeKind scope, std::optional<Tier> stated) {
  if (stated) return *stated;
  return scope == ScopeKind::file ? Tier::fast : Tier::commit;
}

const std::set<std::string>& severity_set(const LoadedConfig& config, ScopeKind scope) {
  return scope == ScopeKind::file ? config.file_severities : config.staged_severities;
}

namespace {

// The filters read a plain list and a scan's findings alike.
std::string_view severity_at(const std::vector<Violation>& list, size_t i) {
  return list[i].severity;
}
std::string_view severity_at(const Findings& found, size_t i) { return found.severity(i); }
std::string_view id_at(const std::vector<Violation>& list, size_t i) { return list[i].id; }
std::string_view id_at(const Findings& found, size_t i) { return found.id(i); }
std::string_view file_at(const std::vector<Violation>& list, size_t i) { return list[i].file; }
std::string_view file_at(const Findings& found, size_t i) { return found.file(i); }
std::string_view full_line_at(const std::vector<Violation>& list, size_t i, std::string&) {
  return list[i].full_line;
}
std::string_view full_line_at(const Findings& found, size_t i, std::string& scratch) {
  return found.full_line(i, scratch);
}
const Violation& violation_at(const std::vector<Violation>& list, size_t i, Violation&) {
  return list[i];
}
const Violation& violation_at(const Findings& found, size_t i, Violation& scratch) {
  found.get(i, scratch);
  return scratch;
}

// Positions of the violations that pass the severity gate and the suppressions, in order.
template <class List>
std::vector<size_t> gated_positions(const List& violations, const std::set<std::string>& severities,
                                    const std::vector<Entry>& suppressions) {
  std::vector<size_t> kept;
  std::string line;
  for (size_t i = 0; i < violations.size(); ++i) {
    if (!severities.contains(std::string(severity_at(violations, i)))) continue;
    if (!suppressions.empty() && is_suppressed(id_at(violations, i), file_at(violations, i),
                                               full_line_at(violations, i, line), suppressions)) {
      continue;
    }
    kept.push_back(i);
  }
  return kept;
}

// Removes from `positions` the violations the baseline holds; returns how many it removed.
template <class List>
size_t drop_baselined(const List& violations, std::vector<size_t>& positions,
                      const BaselineEntries& baseline, const RenameMap& renames) {
  // Nothing can be old without a baseline entry, so no fingerprint is needed then.
  if (baseline.empty()) return 0;
  // How many more findings of each fingerprint are still old: the first ones in scan order are,
  // any copy beyond the baselined count is new.
  std::map<std::string_view, uint32_t, std::less<>> left;
  for (const auto& [fp, entry] : baseline) left.emplace(fp, entry.count);
  auto take = [&](std::string_view fp) {
    auto it = left.find(fp);
    if (it == left.end() || it->second == 0) return false;
    --it->second;
    return true;
  };
  size_t baselined = 0;
  size_t out = 0;
  Violation scratch;
  for (size_t i : positions) {
    const Violation& v = violation_at(violations, i, scratch);
    bool known = take(fingerprint(v));
    if (!known) {
      auto former = renames.find(v.file);
      known = former != renames.end() && take(fingerprint(v, former->second));
    }
    if (known) {
      ++baselined;
    } else {
      positions[out++] = i;
    }
  }
  positions.resize(out);
  return baselined;
}

std::vector<Violation> copy_at(const std::vector<Violation>& violations,
                               const std::vector<size_t>& positions) {
  std::vector<Violation> out;
  out.reserve(positions.size());
  for (size_t i : positions) out.push_back(violations[i]);
  return out;
}

}  // namespace

std::vector<Violation> GateResult::kept_violations() const {
  std::vector<Violation> out(kept.size());
  for (size_t k = 0; k < kept.size(); ++k) findings.get(kept[k], out[k]);
  return out;
}

std::vector<Violation> keep_gated(const std::vector<Violation>& violations,
                                  const std::set<std::string>& severities,
                                  const std::vector<Entry>& suppressions) {
  return copy_at(violations, gated_positions(violations, severities, suppressions));
}

RatchetResult subtract_baseline(const std::vector<Violation>& violations,
                                const BaselineEntries& baseline, const RenameMap& renames) {
  std::vector<size_t> positions(violations.size());
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  RatchetResult result;
  result.baselined = drop_baselined(violations, positions, baseline, renames);
  result.kept = copy_at(violations, positions);
  return result;
}

RenameMap parse_rename_map(const std::string& z_output) {
  // Records are "R<score>\0<old>\0<new>\0"; with -z no path is quoted, so tabs, quotes and line
  // feeds in names survive.
  std::vector<std::string> fields = platform::split_nul(z_output);
  RenameMap renames;
  size_t i = 0;
  while (i < fields.size()) {
    std::string_view status = fields[i];
    bool two_paths = status.starts_with('R') || status.starts_with('C');
    if (is_rename_status(status) && i + 2 < fields.size() && !fields[i + 1].empty() &&
        !fields[i + 2].empty()) {
      renames.insert_or_assign(platform::lossy_utf8(fields[i + 2]),
                               platform::lossy_utf8(fields[i + 1]));
    }
    i += two_paths ? 3 : 2;
  }
  return renames;
}

RenameMap staged_renames(const std::string& project_root) {
  auto out = platform::git_output(
      {"diff", "--cached", "-M", "--name-status", "--diff-filter=R", "-z"}, project_root);
  if (!out) return {};
  return parse_rename_map(*out);
}

namespace {

CheckerSwitch checkers_of(Tier tier) {
  return tier == Tier::commit ? CheckerSwitch::on : CheckerSwitch::off;
}

// What the gate run writes besides its warnings: the human report (or the clean line), or
// nothing when a report for tools replaces it.
enum class HumanText { write, leave_out };

// The gate run after its scan.
GateResult gate_scanned(const LoadedConfig& config, const Scope& scope, Tier tier, ScanResult scan,
                        const platform::Writer& out, HumanText human) {
  GateResult result;

  // Whoever reads the report sees first what the scan could not do.
  write_warnings(scan.messages, out);

  // Only the severities this scope gates on count, minus what the project suppressed. The
  // filters work on positions, so no violation is copied on its way to the report.
  result.kept = gated_positions(scan.violations, severity_set(config, scope.kind),
                                suppression_entries(config, out));

  // The ratchet: findings the baseline already holds are old and do not block. Renames reported
  // by git keep a moved file's old findings old.
  if (tier == Tier::commit) {
    BaselineEntries baseline = load_baseline_for_gate(config, !result.kept.empty(), out);
    RenameMap renames =
        scope.kind == ScopeKind::staged ? staged_renames(config.project_root) : RenameMap{};
    result.baselined = drop_baselined(scan.violations, result.kept, baseline, renames);
  }
  result.findings = std::move(scan.violations);
  // A whole repository's scan has freed its file list and per-file results by now; the report
  // starts from the findings alone.
  if (scope.kind == ScopeKind::repo) platform::return_free_memory();

  // The report goes out in one write unless it is longer than a megabyte (a whole repository's).
  result.blocked = !result.kept.empty();
  if (human == HumanText::write) {
    if (result.blocked) {
      write_human_report(result.findings, result.kept, scope.kind, result.baselined, out);
    } else {
      (void)out.write(clean_line(result.baselined));
    }
  }
  result.scan_messages = std::move(scan.messages);
  return result;
}

GateResult run_gate_text(const LoadedConfig& config, const Scope& scope, std::optional<Tier> stated,
                         const platform::Writer& out, HumanText human) {
  // Checkers and the baseline belong to the commit tier; an edit hook runs fast by default.
  Tier tier = effective_tier(scope.kind, stated);
  // The scan never fails: tool and file problems come back as messages.
  ScanResult scan = run_scan(scope, config, checkers_of(tier));
  return gate_scanned(config, scope, tier, std::move(scan), out, human);
}

// The violations a gate command hands back, for the incident log of a blocked commit; a
// whole-repository run records none, so its (possibly very many) violations are not built.
std::vector<Violation> outcome_violations(const GateResult& result, ScopeKind scope) {
  return scope == ScopeKind::repo ? std::vector<Violation>{} : result.kept_violations();
}

// The gate command's report in the chosen format, from a finished gate run; `run` writes the
// human text, when asked to, to the writer it is given.
template <typename Run>
GateOutcome report_gate(ScopeKind scope, ReportFormat format, const platform::Writer& out,
                        const platform::Writer& err, Run run) {
  if (format == ReportFormat::human) {
    GateResult result = run(err, HumanText::write);
    return GateOutcome{result.blocked ? 1 : 0, outcome_violations(result, scope)};
  }
  // The warnings are captured and never shown; the report for tools replaces them and the human
  // report, which is therefore not even rendered. Whether a required tool failed is read from
  // the scan's messages.
  std::string captured;
  GateResult result = run(platform::Writer::to_buffer(captured), HumanText::leave_out);
  bool infrastructure_failure = is_infrastructure_failure(result.scan_messages);
  if (format == ReportFormat::json) {
    write_json_report(result.findings, result.kept, result.blocked, infrastructure_failure, out);
  } else {
    write_github_report(result.findings, result.kept, infrastructure_failure, out);
  }
  return GateOutcome{scan_exit_status(result.blocked, infrastructure_failure),
                     outcome_violations(result, scope)};
}

}  // namespace

GateResult run_gate(const LoadedConfig& config, const Scope& scope, std::optional<Tier> stated,
                    const platform::Writer& out) {
  return run_gate_text(config, scope, stated, out, HumanText::write);
}

GateOutcome run_gate_command(const LoadedConfig& config, const Scope& scope,
                             std::optional<Tier> tier, ReportFormat format,
                             const platform::Writer& out, const platform::Writer& err) {
  return report_gate(scope.kind, format, out, err,
                     [&](const platform::Writer& text, HumanText human) {
                       return run_gate_text(config, scope, tier, text, human);
                     });
}

GateOutcome run_gate_command(PendingConfig pending, const Scope& scope, std::optional<Tier> stated,
                             ReportFormat format, const platform::Writer& out,
                             const platform::Writer& err) {
  const Tier tier = effective_tier(scope.kind, stated);
  // An edit hook waits for this run after every edit, and git's answer takes about as long as
  // the regex work of one file in the fast tier, which only reads and changes nothing (ast-grep,
  // the one program it may start, reads too). So the run goes ahead with the root git most likely
  // reports, holding its output back; when git reports another root, the run starts over and the
  // held output is dropped. Progress lines cannot be held back, so they turn this off.
  if (scope.kind != ScopeKind::file || tier != Tier::fast || progress_enabled()) {
    const LoadedConfig config = std::move(pending).finish();
    return run_gate_command(config, scope, tier, format, out, err);
  }
  std::string held_out;
  std::string held_err;
  GateOutcome outcome = run_gate_command(pending.provisional(), scope, tier, format,
                                         platform::Writer::to_buffer(held_out),
                                         platform::Writer::to_buffer(held_err));
  const std::string likely_root = pending.provisional().project_root;
  const LoadedConfig config = std::move(pending).finish();
  if (config.project_root != likely_root) {
    return run_gate_command(config, scope, tier, format, out, err);
  }
  if (!held_out.empty()) (void)out.write(held_out);
  if (!held_err.empty()) (void)err.write(held_err);
  return outcome;
}

}  // namespace tarnwick
