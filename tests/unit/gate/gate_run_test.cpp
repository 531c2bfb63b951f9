/*
 * Tests the gate's steps that work on plain data. These cover choosing a tier and severity set
 * from the scope, filtering violations by severity and suppressions, and subtracting the baseline
 * with counts and renamed files. They also cover parsing NUL-separated rename records, building
 * baseline entries, and counting and describing a baseline update. make fills text, resolution and
 * engine with fixed values. The baseline cases rely on violations that differ only in line number
 * sharing a fingerprint.
 */
#include "core/gate/gate_run.h"

#include <gtest/gtest.h>

#include <string>

#include "core/gate/baseline_command.h"
#include "core/platform/hash.h"
#include "core/scan/fingerprint.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;

Violation make(std::string id, std::string severity, std::string file, uint32_t line,
               std::string full_line = "  code();") {
  Violation v;
  v.id = std::move(id);
  v.severity = std::move(severity);
  v.file = std::move(file);
  v.line = line;
  v.full_line = std::move(full_line);
  v.text = "code();";
  v.resolution = "fix";
  v.engine = "regex";
  return v;
}

// With no stated tier, file scope gets fast and staged and repo scopes get commit. A stated tier
// always wins.
TEST(EffectiveTier, StatedTierWinsElseFastOnlyForOneFile) {
  EXPECT_EQ(effective_tier(ScopeKind::file, std::nullopt), Tier::fast);
  EXPECT_EQ(effective_tier(ScopeKind::staged, std::nullopt), Tier::commit);
  EXPECT_EQ(effective_tier(ScopeKind::repo, std::nullopt), Tier::commit);
  EXPECT_EQ(effective_tier(ScopeKind::file, Tier::commit), Tier::commit);
  EXPECT_EQ(effective_tier(ScopeKind::staged, Tier::fast), Tier::fast);
}

TEST(SeveritySet, FileScopeUsesFileSetOthersTheStagedSet) {
  LoadedConfig config;
  config.file_severities = {"critical"};
  config.staged_severities = {"critical", "high"};
  EXPECT_EQ(severity_set(config, ScopeKind::file), config.file_severities);
  EXPECT_EQ(severity_set(config, ScopeKind::staged), config.staged_severities);
  EXPECT_EQ(severity_set(config, ScopeKind::repo), config.staged_severities);
}

// Severity matching is case-sensitive, so "High" is dropped and "medium" is not in the set. A
// suppression matches on rule id, file, and the SHA-1 of the full line with surrounding white
// space removed, which is why "c" is suppressed.
TEST(KeepGated, SeverityAndSuppressionsFilterInOrder) {
  std::vector<Violation> found = {
      make("a", "critical", "x.ts", 1),
      make("b", "medium", "x.ts", 2),
      make("c", "high", "x.ts", 3, "\t  suppressed();  "),
      make("d", "High", "x.ts", 4),
      make("e", "high", "y.ts", 5, "suppressed();"),
  };
  std::vector<Entry> suppressions = {{"c", "x.ts", platform::sha1_hex("suppressed();")}};
  std::vector<Violation> kept = keep_gated(found, {"critical", "high"}, suppressions);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id, "a");
  EXPECT_EQ(kept[1].id, "e");  // same line text, other rule and file: not suppressed

  // An empty severity set keeps nothing.
  EXPECT_TRUE(keep_gated(found, {}, {}).empty());
}

TEST(SubtractBaseline, EachEntryCoversAsManyFindingsAsItCounts) {
  Violation old_one = make("a", "high", "x.ts", 1);
  Violation moved = make("a", "high", "x.ts", 40);  // same fingerprint, other line
  Violation copy = make("a", "high", "x.ts", 41);   // one copy more than the baseline holds
  Violation fresh = make("b", "high", "x.ts", 2);
  BaselineEntries baseline = {{fingerprint(old_one), {"a", "x.ts", 2}}};
  // A count of 2 absorbs the first two violations with that fingerprint in input order (old_one,
  // then moved), so the extra copy is kept.
  RatchetResult r = subtract_baseline({old_one, fresh, moved, copy}, baseline, {});
  EXPECT_EQ(r.baselined, 2u);
  EXPECT_EQ(r.kept, (std::vector<Violation>{fresh, copy}));  // the first ones in scan order are old

  baseline.begin()->second.count = 1;
  // With count 1 and moved listed first, moved is absorbed and old_one kept. Which occurrence
  // counts as old depends only on order.
  r = subtract_baseline({moved, old_one}, baseline, {});
  EXPECT_EQ(r.baselined, 1u);
  EXPECT_EQ(r.kept, (std::vector<Violation>{old_one}));
}

TEST(SubtractBaseline, RenamedFileMatchesUnderItsFormerPath) {
  Violation before = make("a", "high", "old/x.ts", 1);
  Violation after = make("a", "high", "new/x.ts", 1);
  BaselineEntries baseline = {{fingerprint(before), {"a", "old/x.ts"}}};
  // Without a rename map the new path changes the fingerprint, so nothing matches.
  EXPECT_EQ(subtract_baseline({after}, baseline, {}).kept.size(), 1u);
  RatchetResult r = subtract_baseline({after}, baseline, {{"new/x.ts", "old/x.ts"}});
  EXPECT_TRUE(r.kept.empty());
  EXPECT_EQ(r.baselined, 1u);
  // The old path's count holds after the move too.
  Violation again = make("a", "high", "new/x.ts", 8);
  // The former path's count of 1 still absorbs only the first occurrence.
  r = subtract_baseline({after, again}, baseline, {{"new/x.ts", "old/x.ts"}});
  EXPECT_EQ(r.kept, (std::vector<Violation>{again}));
}

// An R record gives its old path, then its new path, and the map is keyed by the new path. C and
// single-path M records are skipped, a later rename to the same new path wins, and names may
// contain tabs or newlines. A record cut short yields nothing.
TEST(ParseRenameMap, ReadsNulSeparatedRecordsWithUnusualNames) {
  std::string out =
      "R100\0old.ts\0new.ts\0"s
      "R087\0a\tb.ts\0c\nd.ts\0"s
      "C075\0copy-from\0copy-to\0"s
      "M\0modified.ts\0"s
      "R100\0first\0same.ts\0"s
      "R100\0second\0same.ts\0"s;
  RenameMap want = {{"new.ts", "old.ts"}, {"c\nd.ts", "a\tb.ts"}, {"same.ts", "second"}};
  EXPECT_EQ(parse_rename_map(out), want);
  EXPECT_TRUE(parse_rename_map("").empty());
  EXPECT_TRUE(parse_rename_map("R100\0only-old\0"s).empty());
}

TEST(BaselineEntriesFor, ViolationsSharingAFingerprintAreCounted) {
  Violation a = make("a", "high", "x.ts", 1);
  Violation a_again = make("a", "high", "x.ts", 9);
  Violation b = make("b", "high", "y.ts", 2);
  BaselineEntries entries = entries_for({a, a_again, b});
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at(fingerprint(a)), (BaselineEntry{"a", "x.ts", 2}));
  EXPECT_EQ(entries.at(fingerprint(b)), (BaselineEntry{"b", "y.ts", 1}));
}

TEST(CountUpdate, NewlyAbsorbedAndResolvedWithPerRuleList) {
  std::vector<Violation> now;
  // Six rules newly absorbed with different counts; every occurrence counts.
  for (int i = 0; i < 3; ++i)
    now.push_back(make("zeta", "high", "z.ts", 1, "z" + std::to_string(i)));
  for (int i = 0; i < 3; ++i)
    now.push_back(make("alpha", "high", "a.ts", 1, "a" + std::to_string(i)));
  now.push_back(make("alpha", "high", "a.ts", 7, "a0"));
  now.push_back(make("beta", "high", "b.ts", 1, "b0"));
  now.push_back(make("gamma", "high", "g.ts", 1, "g0"));
  now.push_back(make("delta", "high", "d.ts", 1, "d0"));
  now.push_back(make("eps", "high", "e.ts", 1, "e0"));
  Violation kept_old = make("old", "high", "o.ts", 1, "o0");
  now.push_back(kept_old);
  Violation counted_old = make("twice", "high", "t.ts", 1, "t0");
  now.push_back(counted_old);
  now.push_back(counted_old);
  now.push_back(counted_old);
  BaselineEntries old = {{fingerprint(kept_old), {"old", "o.ts"}},
                         {fingerprint(counted_old), {"twice", "t.ts", 2}},
                         {"0000000000000000", {"gone", "g.ts", 3}},
                         {"1111111111111111", {"gone", "g.ts"}}};

  // newly counts occurrences beyond each old entry's count. That is 3 zeta, 4 alpha (a0 at two
  // lines shares one fingerprint), 1 each for beta, gamma, delta and eps, and 1 extra "twice"
  // copy, 12 in all. resolved sums the counts of entries no longer found: 3 + 1 = 4.
  UpdateCounts counts = count_update(old, now);
  EXPECT_EQ(counts.newly, 12u);    // 3 zeta, 4 alpha, 4 more rules, 1 copy beyond twice's 2
  EXPECT_EQ(counts.resolved, 4u);  // every occurrence of the two entries that went away
  // The per-rule list is sorted by count descending, then name. It holds at most five rules, so
  // gamma and twice (1 each, later by name) are left out.
  std::vector<std::pair<std::string, size_t>> want = {
      {"alpha", 4}, {"zeta", 3}, {"beta", 1}, {"delta", 1}, {"eps", 1}};
  EXPECT_EQ(counts.absorbed_by_rule, want);
  // The first argument is the new total entry count. The ⚠ warning line is added because newly is
  // above zero.
  EXPECT_EQ(update_message(12, counts),
            "tarnwick: baseline updated — 12 entries (+12 newly absorbed, −4 resolved) — "
            "absorbed: alpha×4, zeta×3, beta×1, delta×1, eps×1\n"
            "tarnwick: ⚠ newly absorbed entries are violations being LEGITIMIZED — review before "
            "committing baseline.json\n");
}

TEST(CountUpdate, NothingNewPrintsOneLineWithoutSuffix) {
  Violation v = make("a", "high", "x.ts", 1);
  UpdateCounts counts = count_update({{fingerprint(v), {"a", "x.ts"}}}, {v});
  EXPECT_EQ(counts.newly, 0u);
  EXPECT_EQ(counts.resolved, 0u);
  // With nothing newly absorbed, the absorbed suffix and the warning line are both left out.
  EXPECT_EQ(update_message(1, counts),
            "tarnwick: baseline updated — 1 entries (+0 newly absorbed, −0 resolved)\n");
}

}  // namespace
}  // namespace tarnwick
