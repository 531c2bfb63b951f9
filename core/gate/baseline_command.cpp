/*
 * Takes, re-takes and prunes the baseline snapshot. baseline_violations runs a whole-repository
 * scan and filters it, entries_for folds the violations into fingerprint-keyed counts, and
 * write_baseline stores them. prune lowers an existing file's counts. snapshot refuses to
 * overwrite a file unless --update was given, and then reports the change through count_update and
 * update_message.
 */
#include "core/gate/baseline_command.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/gate/gate_run.h"
#include "core/gate/report.h"
#include "core/pipeline/scan.h"
#include "core/platform/clock.h"
#include "core/platform/files.h"
#include "core/rules/suppressions.h"
#include "core/scan/fingerprint.h"

namespace tarnwick {

namespace {

constexpr size_t kAbsorbedRulesShown = 5;

std::string_view plural_y(size_t n) { return n == 1 ? "y" : "ies"; }

std::expected<int, std::string> prune(const LoadedConfig& config, const platform::Writer& out,
                                      const platform::Writer& err) {
  // A missing or unusable file stops pruning with status 2 before any scan runs, so nothing is
  // written.
  Baseline old = read_baseline(config.baseline_path);
  if (old.missing || old.error) {
    (void)err.write("tarnwick: no valid baseline to prune\n");
    return 2;
  }
  BaselineEntries current = entries_for(baseline_violations(config, err));

  // Pruning only tightens: a count drops to what is still there, never rises.
  BaselineEntries kept;
  // Only fingerprints of the old file are kept, so pruning never adds an entry. Example: old count
  // 3 with 1 still found keeps 1; old count 3 with 5 found keeps 3.
  for (const auto& [fp, entry] : old.entries) {
    auto now = current.find(fp);
    if (now == current.end()) continue;
    BaselineEntry lowered = entry;
    lowered.count = std::min(entry.count, now->second.count);
    kept.emplace(fp, std::move(lowered));
  }
  // Counts removed entries, not occurrences; lowered counts are not part of it.
  size_t removed = old.entries.size() - kept.size();
  auto written = write_baseline(config.baseline_path, kept, platform::now_timestamp());
  if (!written) return std::unexpected(written.error());
  (void)out.write(fmt::format("tarnwick: baseline pruned — {} resolved entr{} removed, {} kept\n",
                              removed, plural_y(removed), kept.size()));
  return 0;
}

std::expected<int, std::string> snapshot(const LoadedConfig& config, BaselineOptions options,
                                         const platform::Writer& out, const platform::Writer& err) {
  bool exists =
      platform::file_kind(config.baseline_path, platform::Follow::no) != platform::FileKind::none;
  if (exists && !options.update) {
    (void)err.write(
        "tarnwick: baseline.json exists — use `baseline --update` to re-snapshot (this "
        "re-absorbs ALL current violations) or `baseline --prune` to drop resolved entries\n");
    return 2;
  }
  // An unreadable or malformed old file counts as empty: everything is absorbed anew.
  BaselineEntries old = exists ? read_baseline(config.baseline_path).entries : BaselineEntries{};

  std::vector<Violation> violations = baseline_violations(config, err);
  BaselineEntries entries = entries_for(violations);
  // The old entries were read above because this write replaces the file that count_update
  // compares against.
  auto written = write_baseline(config.baseline_path, entries, platform::now_timestamp());
  if (!written) return std::unexpected(written.error());

  if (!exists) {
    (void)out.write(fmt::format("tarnwick: baseline written — {} entr{} → {}\n", *written,
                                plural_y(*written), config.baseline_path));
  } else {
    (void)out.write(update_message(*written, count_update(old, violations)));
  }
  return 0;
}

}  // namespace

std::vector<Violation> baseline_violations(const LoadedConfig& config,
                                           const platform::Writer& err) {
  // Checkers are on for this scope; afterwards the staged severity set and the suppressions decide
  // what is kept.
  ScanResult scan = run_scan(Scope{ScopeKind::repo, {}}, config, CheckerSwitch::on);
  // Scan messages become warning lines on err and do not stop the snapshot.
  for (const std::string& m : scan.messages) (void)err.write(warning_line(m));
  Suppressions suppressions = load_suppressions(config.suppressions_path);
  if (suppressions.warning) {
    (void)err.write(warning_line(fmt::format("suppressions.json malformed ({}) — treating as EMPTY",
                                             *suppressions.warning)));
  }
  return keep_gated(scan.violations.to_vector(), config.staged_severities, suppressions.entries);
}

BaselineEntries entries_for(const std::vector<Violation>& violations) {
  BaselineEntries entries;
  for (const Violation& v : violations) {
    // A new fingerprint starts at count 0 and is raised to 1 by the increment below; the count
    // stops at UINT32_MAX instead of wrapping.
    auto [it, fresh] = entries.try_emplace(fingerprint(v), BaselineEntry{v.id, v.file, 0});
    it->second.rule_id = v.id;  // the last violation holding a fingerprint names the entry
    it->second.file = v.file;
    if (it->second.count < UINT32_MAX) ++it->second.count;
  }
  return entries;
}

UpdateCounts count_update(const BaselineEntries& old_entries,
                          const std::vector<Violation>& violations) {
  // Occurrences are counted: copies beyond an entry's old count are newly absorbed, occurrences
  // that went away are resolved.
  UpdateCounts counts;
  std::map<std::string, size_t> per_rule;
  // Example: old {A: 2}, now A three times and B once, gives newly 2 (one extra A, one new B) and
  // resolved 0; with A found once and B not at all, newly is 0 and resolved is 1.
  const BaselineEntries now = entries_for(violations);
  for (const auto& [fp, entry] : now) {
    auto before = old_entries.find(fp);
    uint32_t old_count = before == old_entries.end() ? 0 : before->second.count;
    if (entry.count > old_count) {
      counts.newly += entry.count - old_count;
      per_rule[entry.rule_id] += entry.count - old_count;
    }
  }
  for (const auto& [fp, entry] : old_entries) {
    auto after = now.find(fp);
    uint32_t new_count = after == now.end() ? 0 : after->second.count;
    if (entry.count > new_count) counts.resolved += entry.count - new_count;
  }
  counts.absorbed_by_rule.assign(per_rule.begin(), per_rule.end());
  // per_rule is ordered by id, and the stable sort by count keeps that order among ties, giving
  // count descending, then id.
  std::stable_sort(counts.absorbed_by_rule.begin(), counts.absorbed_by_rule.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  // Only the first kAbsorbedRulesShown rules are kept for the message; newly still counts all of
  // them.
  if (counts.absorbed_by_rule.size() > kAbsorbedRulesShown) {
    counts.absorbed_by_rule.resize(kAbsorbedRulesShown);
  }
  return counts;
}

std::string update_message(size_t written, const UpdateCounts& counts) {
  std::string suffix;
  // The absorbed list and the warning line appear only when something was newly absorbed.
  if (counts.newly > 0) {
    std::vector<std::string> parts;
    for (const auto& [id, n] : counts.absorbed_by_rule)
      parts.push_back(fmt::format("{}×{}", id, n));
    suffix = fmt::format(" — absorbed: {}", fmt::join(parts, ", "));
  }
  std::string text =
      fmt::format("tarnwick: baseline updated — {} entries (+{} newly absorbed, −{} resolved){}\n",
                  written, counts.newly, counts.resolved, suffix);
  if (counts.newly > 0) {
    text +=
        "tarnwick: ⚠ newly absorbed entries are violations being LEGITIMIZED — review before "
        "committing baseline.json\n";
  }
  return text;
}

std::expected<int, std::string> run_baseline_command(const LoadedConfig& config,
                                                     BaselineOptions options,
                                                     const platform::Writer& out,
                                                     const platform::Writer& err) {
  // --prune together with --update falls through to a re-snapshot.
  if (options.prune && !options.update) return prune(config, out, err);
  return snapshot(config, options, out, err);
}

}  // namespace tarnwick
