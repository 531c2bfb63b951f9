/*
 * Builds and prints the audit report. The report combines repository measures with the project's
 * own records. build_audit_report reads the source files and opens the git handle once, and every
 * measure section reads from that shared MeasureInputs. It then adds ratchet progress from the
 * baseline file and its git history, exemption and checker-health lines, and gate effectiveness
 * from the stats log. Ratchet progress and gate effectiveness leave a notice instead of a section
 * when their input is missing or malformed. run_audit_command prints the report as text or JSON,
 * and only a failed write of the optional HTML page makes the command return an error.
 */
#include "core/audit/run.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/audit/html.h"
#include "core/audit/measures.h"
#include "core/checkers/checker.h"
#include "core/checkers/health.h"
#include "core/gate/baseline_command.h"
#include "core/gate/baseline_file.h"
#include "core/gate/gate_run.h"
#include "core/platform/files.h"
#include "core/platform/hash.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/rules/suppressions.h"
#include "core/scan/enumerate.h"
#include "core/stats/dashboard.h"
#include "core/stats/record.h"

namespace tarnwick {
namespace {

// The difference of two parse_started_at values is divided by this to give days, so those values
// are treated as milliseconds.
constexpr double kMsPerDay = 86'400'000.0;
// At most this many rule groups are listed; the total line above them still counts every incident.
constexpr size_t kEffectivenessGroups = 10;

// A suppression entry whose file is gone, or none of whose lines hashes to the entry's line hash.
bool is_stale(const Entry& entry, const std::string& project_root) {
  std::expected<std::string, std::string> text =
      platform::read_file(platform::join_path(project_root, entry.file));
  // Any read failure counts as stale, not only a file that no longer exists.
  if (!text) return true;
  for (std::string_view line : platform::split_lines(*text)) {
    // Lines are trimmed before hashing, so re-indenting the suppressed line keeps its entry live.
    // A match on any line of the file is enough, so the line may have moved.
    if (platform::sha1_hex(platform::trim_unicode(line)) == entry.line_hash) return false;
  }
  return true;
}

// Because the input is a set, items come out sorted and unique. For example, {"b","a"} joined with
// ", " gives "a, b", and an empty set gives "".
std::string join(const std::set<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// Whole-repository scope, as the scan enumerates it. A file that cannot be read is left out
// without a notice.
std::vector<SourceFile> read_source_files(const LoadedConfig& config) {
  std::vector<SourceFile> files;
  for (std::string& path : enumerate(Scope{ScopeKind::repo, {}}, enumeration_inputs(config))) {
    std::expected<std::string, std::string> text =
        platform::read_file(platform::join_path(config.project_root, path));
    if (text) files.push_back(SourceFile{.path = std::move(path), .text = std::move(*text)});
  }
  return files;
}

// The module graph is the JSON result of the dependency-cruiser checker, run as the gate runs it;
// a checker that cannot run gives its reason.
std::optional<ModuleGraphSource> module_graph_source(const LoadedConfig& config) {
  const auto table = config.checker_tables.find("depcruise");
  // Without a depcruise checker table there is no graph source, and add_module_shape receives
  // nullopt.
  if (table == config.checker_tables.end()) return std::nullopt;
  // The returned callable holds config by reference and the table text by copy, so it must be
  // called while config is alive.
  return ModuleGraphSource([&config, text = table->second]() {
    std::expected<std::string, std::string> json = depcruise_json(config, CheckerTable(text));
    // An empty successful output becomes an error, so the module-shape section shows a reason
    // instead of parsing nothing.
    if (json && json->empty())
      return std::expected<std::string, std::string>(
          std::unexpected(std::string("no depcruise output")));
    return json;
  });
}

// Adds the section, or only a notice when the baseline is missing or malformed. In that case
// burn_down stays empty in the figures.
void add_ratchet_progress(const LoadedConfig& config, const GitRunner& git,
                          const platform::Writer& err, AuditReport& report) {
  const Baseline baseline = read_baseline(config.baseline_path);
  if (baseline.missing) {
    report.notices.emplace_back("ratchet progress skipped (no valid baseline.json)");
    return;
  }
  if (baseline.error) {
    report.notices.push_back(
        fmt::format("ratchet progress skipped (baseline malformed: {})", *baseline.error));
    return;
  }
  // The baseline holds the gated, unsuppressed findings of a repository scan; the same selection
  // now, minus what the baseline holds, is what has appeared since.
  const RatchetResult current =
      subtract_baseline(baseline_violations(config, err), baseline.entries, RenameMap{});
  AuditSection section{.title = "Ratchet progress + burn-down",
                       .lines = ratchet_lines(baseline.entries.size(), current.kept.size())};
  // git log and git show need the baseline path relative to the repository. The project root is
  // stripped when the file lies inside it, then any leading slashes are removed. For example,
  // "/repo/cfg/baseline.json" under "/repo" becomes "cfg/baseline.json".
  std::string rel = config.baseline_path;
  if (std::optional<std::string> inside = platform::strip_root(rel, config.project_root))
    rel = *inside;
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  std::vector<BaselineSnapshot> history = baseline_history(git, rel);
  // With fewer than two snapshots no burn-down line is added, but the history still goes to the
  // page figure.
  if (std::optional<std::string> line = burn_down_line(history)) section.lines.push_back(*line);
  report.figures.burn_down = std::move(history);
  report.sections.push_back(std::move(section));
}

}  // namespace

size_t baseline_entry_count(std::string_view text) {
  // Parsing with exceptions turned off yields a discarded value for invalid text, and that value
  // is not an object, so bad text counts as 0.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return 0;
  const auto entries = doc.find("entries");
  if (entries == doc.end()) return 0;
  // The baseline file keeps its entries in an object keyed by fingerprint.
  if (entries->is_object() || entries->is_array()) return entries->size();
  return 0;
}

std::optional<std::string> burn_down_line(const std::vector<BaselineSnapshot>& history) {
  if (history.size() < 2) return std::nullopt;
  const BaselineSnapshot& oldest = history.front();
  const BaselineSnapshot& newest = history.back();
  // A commit date that does not parse counts as 0.
  const int64_t from = parse_started_at(oldest.committed).value_or(0);
  const int64_t to = parse_started_at(newest.committed).value_or(0);
  // Example: 40 entries on day 0 and 10 on day 15 give span 15, diff 30 and rate 2.00. The ETA is
  // round(10/2) = 5, so the line reads "burn-down: 2.00 entries/day  ETA ~5 days".
  const double span_days = static_cast<double>(to - from) / kMsPerDay;
  const double diff = static_cast<double>(oldest.entries) - static_cast<double>(newest.entries);
  // A zero or negative span gives rate 0 instead of dividing by it.
  const double rate = span_days > 0 ? diff / span_days : 0;
  std::string eta = "n/a";
  // An ETA appears only when the count fell by at least one, entries remain and the rate is
  // positive. A growing or emptied baseline shows "n/a".
  if (diff >= 1 && newest.entries > 0 && rate > 0) {
    eta = fmt::format("~{} days", std::llround(static_cast<double>(newest.entries) / rate));
  }
  return fmt::format("burn-down: {:.2f} entries/day  ETA {}", rate, eta);
}

std::vector<BaselineSnapshot> baseline_history(const GitRunner& git,
                                               const std::string& baseline_rel) {
  std::vector<BaselineSnapshot> history;
  // One line per commit that touched the file: the full hash, a space, then the committer date in
  // ISO form.
  const std::string log = git({"log", "--format=%H %cI", "--", baseline_rel});
  for (std::string_view line : platform::split_lines(log)) {
    if (line.empty()) continue;
    // A line without a space is taken whole as the hash, with an empty date.
    const size_t space = line.find(' ');
    const std::string hash(line.substr(0, space));
    const std::string date(space == std::string_view::npos ? "" : line.substr(space + 1));
    // Whatever the runner returns for this commit is counted by baseline_entry_count, which gives
    // 0 for anything that is not a baseline object.
    const std::string text = git({"show", fmt::format("{}:{}", hash, baseline_rel)});
    history.push_back(BaselineSnapshot{.committed = date, .entries = baseline_entry_count(text)});
  }
  // git lists the newest commit first.
  std::ranges::reverse(history);
  return history;
}

std::vector<std::string> ratchet_lines(size_t baseline_entries, size_t current) {
  std::vector<std::string> lines = {fmt::format("baseline entries: {}", baseline_entries),
                                    fmt::format("current violations (filtered): {}", current)};
  // Both counts are unsigned, so each subtraction happens only in the branch where it cannot wrap.
  // Example: baseline 12 and current 9 add "net progress: 3 resolved…", 12 and 15 add "regression:
  // +3…", and equal counts add no third line.
  if (current < baseline_entries) {
    lines.push_back(fmt::format("net progress: {} resolved since baseline snapshot",
                                baseline_entries - current));
  } else if (current > baseline_entries) {
    lines.push_back(
        fmt::format("regression: +{} since baseline snapshot", current - baseline_entries));
  }
  return lines;
}

std::vector<std::string> exemption_lines(const LoadedConfig& config) {
  std::vector<std::string> lines;
  const Suppressions suppressions = load_suppressions(config.suppressions_path);
  // A malformed suppressions file replaces both the count and the stale check with one warning
  // line.
  if (suppressions.warning) {
    lines.push_back(fmt::format("suppressions.json malformed: {}", *suppressions.warning));
  } else {
    lines.push_back(fmt::format("active suppressions: {}", suppressions.entries.size()));
    size_t stale = 0;
    // Each entry's file is read and hashed line by line, and the bool adds 0 or 1. Nothing is
    // removed here.
    for (const Entry& entry : suppressions.entries) stale += is_stale(entry, config.project_root);
    if (stale > 0) lines.push_back(fmt::format("stale suppressions (dry-run): {}", stale));
  }
  if (!config.disabled_ast_ids.empty()) {
    lines.push_back(fmt::format("astDisable exemptions: {} — still justified?",
                                join(config.disabled_ast_ids, ", ")));
  }
  // Read where the gate keeps it, without creating the cache directory.
  const std::string health_path =
      platform::join_path(platform::join_path(config.config_dir, "cache"), "checker-health.json");
  // A health file that is missing, unreadable or unparseable adds no lines.
  if (std::expected<std::string, std::string> text = platform::read_file(health_path)) {
    if (std::optional<HealthEntries> entries = parse_health_file(*text)) {
      for (const auto& [name, entry] : *entries) {
        // A checker is shown as off only after two or more consecutive infra failures; a single
        // failure is not listed.
        if (entry.consecutive_failures >= 2) {
          lines.push_back(fmt::format("CHECKER OFF: {} ({} consecutive infra failures)", name,
                                      entry.consecutive_failures));
        }
      }
    }
  }
  return lines;
}

std::vector<std::string> effectiveness_lines(const std::vector<Row>& rows) {
  std::vector<std::string> lines;
  const std::expected<Section, std::string> by_rule = group_by(rows, "rule", std::nullopt);
  // A grouping error or a zero total gives no lines, so the section is pushed with an empty body.
  if (!by_rule || by_rule->total == 0) return lines;
  lines.push_back(fmt::format("{} incident(s) stopped (gate effectiveness)", by_rule->total));
  // Groups keep the order group_by returns and are capped at kEffectivenessGroups.
  for (size_t i = 0; i < by_rule->groups.size() && i < kEffectivenessGroups; ++i) {
    lines.push_back(fmt::format("  {}: {}", by_rule->groups[i].key, by_rule->groups[i].count));
  }
  return lines;
}

AuditReport build_audit_report(const LoadedConfig& config, uint32_t window_days,
                               const platform::Writer& err) {
  AuditReport report;
  report.header = audit_header(audit_project_name(config.project_root), window_days);
  // Source files are read once here, and every measure below shares this one input.
  const MeasureInputs in{.project_root = config.project_root,
                         .window_days = window_days,
                         .files = read_source_files(config),
                         .roots = config.root_texts,
                         .git = project_git(config.project_root)};
  add_hotspots(in, report);
  add_module_shape(in, module_graph_source(config), report);
  add_co_change(in, report);
  add_knowledge(in, report);
  // Ratchet history uses the same git runner as the measures.
  add_ratchet_progress(config, in.git, err, report);
  report.sections.push_back(
      AuditSection{.title = "Exemptions & checker health", .lines = exemption_lines(config)});
  std::vector<Row> rows = read_rows(project_stats_log(config.config_dir));
  if (rows.empty()) {
    report.notices.emplace_back("gate effectiveness skipped (no stats.jsonl)");
  } else {
    report.sections.push_back(
        AuditSection{.title = "Gate effectiveness", .lines = effectiveness_lines(rows)});
  }
  // The rows go to the figures even when empty, so the page then gets an empty incident list.
  report.figures.incidents = std::move(rows);
  return report;
}

std::expected<int, std::string> run_audit_command(const LoadedConfig& config, uint32_t window_days,
                                                  const AuditForms& forms,
                                                  const platform::Writer& out,
                                                  const platform::Writer& err) {
  const AuditReport report = build_audit_report(config, window_days, err);
  (void)out.write_line(forms.json ? audit_json(report) : audit_text(report));
  if (forms.html_path) {
    // The report on standard output stands; only the page is missing, which is a failure of the
    // command like any other write.
    auto written = platform::write_file_atomic(*forms.html_path, audit_html(report));
    if (!written) {
      return std::unexpected(fmt::format("write {}: {}", *forms.html_path, written.error()));
    }
  }
  return 0;
}

}  // namespace tarnwick
