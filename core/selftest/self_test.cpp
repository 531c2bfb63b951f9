/*
 * Runs a fixed sequence of checks and writes one OK, WARN, SKIP or FAIL line per check through a
 * Report, which also counts the failures. Regex rules are proven against their canaries first,
 * then the configured roots and fixture directories are checked for existence. A single ast-grep
 * run over the existing fixture directories serves both the built-in canary check and the check of
 * every project AST rule, so it must run before the latter. The parser fixtures are checked last,
 * against the first configured fixture directory. Only counted failures decide the exit status; a
 * WARN or SKIP never does.
 */
#include "core/selftest/self_test.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/checkers/ast_step.h"
#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/regex/js_pattern.h"
#include "core/rules/engine_root.h"
#include "core/selftest/parser_fixtures.h"

namespace tarnwick {

namespace {

// The id that the built-in canary rule must report among the fixture violations.
constexpr std::string_view kCanaryId = "tarnwick-canary";

// Report lines and the failure count. Only FAIL lines count, and only where a check says so.
class Report {
 public:
  // Holds only a reference, so the writer must outlive the report.
  explicit Report(const platform::Writer& err) : err_(err) {}

  void ok(std::string_view text) { line("OK " + std::string(text)); }
  void warn(std::string_view text) { line("WARN " + std::string(text)); }
  void skip(std::string_view text) { line("SKIP " + std::string(text)); }
  // The count is raised before the line is written, so every counted failure has exactly one FAIL
  // line.
  void fail(std::string_view text) {
    ++failures_;
    uncounted_fail(text);
  }
  // A FAIL line that only explains a failure counted on another line.
  void uncounted_fail(std::string_view text) { line("FAIL " + std::string(text)); }

  unsigned failures() const { return failures_; }

 private:
  void line(const std::string& text) { err_.write_line(text); }
  const platform::Writer& err_;
  unsigned failures_ = 0;
};

// Every rule fires on its canary and on none of its negative canaries. The pattern is compiled
// afresh for each check, as a rule pack would be read again.
void check_regex_rules(const LoadedConfig& config, Report& report) {
  for (const Pattern& rule : config.rules) {
    // A rule without a canary only warns, so it cannot make the self-test fail.
    if (!rule.canary) {
      report.warn(fmt::format("{}: no canary — cannot prove rule still fires", rule.id));
      continue;
    }
    // A rule with no flags is compiled with an empty flag string.
    const std::string flags = rule.flags.value_or("");
    auto compiled = compile_js_pattern(rule.pattern, flags);
    if (!compiled) {
      report.fail(fmt::format("{}: regex invalid: {}", rule.id, compiled.error()));
      continue;
    }
    // A matching error (the backtracking limit) counts as no match.
    if (compiled->test(*rule.canary) == CompiledPattern::Match::yes) {
      report.ok(rule.id);
    } else {
      report.fail(fmt::format("{}: canary not matched: {}", rule.id, *rule.canary));
    }
    for (const std::string& negative : rule.negative_canary) {
      // If the first compilation failed, the loop above has already moved on, so negatives are
      // only tried for a pattern that compiled.
      auto again = compile_js_pattern(rule.pattern, flags);
      if (!again) {
        report.fail(fmt::format("{}: regex invalid: {}", rule.id, again.error()));
      } else if (again->test(negative) == CompiledPattern::Match::yes) {
        report.fail(fmt::format("{}: negative canary matched: {}", rule.id, negative));
      } else {
        report.ok(fmt::format("{} (negative)", rule.id));
      }
    }
  }
}

void check_roots(const LoadedConfig& config, Report& report) {
  for (const std::string& root : config.root_paths) {
    // Only existence is tested, so a root that is a plain file also passes.
    if (!platform::exists(root)) report.fail(fmt::format("config: root missing: {}", root));
  }
}

// The fixture directories that exist, in order; a missing one is a failure.
std::vector<std::string> existing_fixture_dirs(const LoadedConfig& config, Report& report) {
  // Missing directories are dropped here so the ast-grep run is given only directories that exist.
  std::vector<std::string> existing;
  for (const std::string& dir : config.fixtures_dirs) {
    if (platform::exists(dir)) {
      existing.push_back(dir);
    } else {
      report.fail(fmt::format("config: fixtures dir missing: {}", dir));
    }
  }
  return existing;
}

bool fired(const AstStepResult& run, std::string_view id) {
  // A rule fires when any violation of the run carries its id, in any file.
  return std::ranges::any_of(run.violations, [&](const Violation& v) { return v.id == id; });
}

// ast-grep over the fixture directories with every configured rule directory: the built-in
// canary rule must fire.
AstStepResult check_ast_canary(const LoadedConfig& config, const std::vector<std::string>& dirs,
                               Report& report) {
  AstStepResult run = run_ast_step(config, dirs, AstStepOptions{.all_files = true});
  // An unavailable ast-grep only warns, so the self-test can pass without it.
  if (!run.ok) {
    report.warn(fmt::format("ast-grep unavailable — bucket-B self-test skipped: {}",
                            fmt::join(run.notes, "; ")));
  } else if (fired(run, kCanaryId)) {
    report.ok(fmt::format("ast-grep canary ({} fixture violations)", run.violations.size()));
  } else {
    // The notes come first as uncounted lines and explain the single counted failure that follows.
    for (const std::string& note : run.notes) report.uncounted_fail(fmt::format("ast: {}", note));
    report.fail(fmt::format("ast-grep canary: {} did not fire on fixtures", kCanaryId));
  }
  // The run is returned so the project-rule check reuses it instead of running ast-grep again.
  return run;
}

// The rule id of an ast-grep rule file: the value of its first "id:" line.
std::optional<std::string> rule_file_id(const std::string& text) {
  // (?m) makes ^ match at every line start, so an indented "  id:" is not taken. \S+ stops at
  // whitespace and keeps quotes, so `id: "x"` yields `"x"` with its quotes.
  static const RE2 kIdLine("(?m)^id:\\s*(\\S+)");
  std::string id;
  if (!RE2::PartialMatch(text, kIdLine, &id)) return std::nullopt;
  return id;
}

bool is_rule_file(std::string_view name) {
  return name.ends_with(".yml") || name.ends_with(".yaml");
}

void check_project_rule_dir(const LoadedConfig& config, const std::string& dir,
                            const AstStepResult& run, Report& report) {
  // A directory that cannot be listed is one failure, and none of its files are checked.
  auto entries = platform::list_dir(dir);
  if (!entries) {
    report.fail(fmt::format("ast {}: read dir: {}", dir, entries.error()));
    return;
  }
  for (const platform::DirEntry& entry : *entries) {
    // Only names ending in .yml or .yaml directly in the directory are taken; other entries are
    // ignored.
    if (!is_rule_file(entry.name)) continue;
    auto text = platform::read_file(platform::join_path(dir, entry.name));
    if (!text) {
      report.fail(fmt::format("ast {}: read: {}", entry.name, text.error()));
      continue;
    }
    std::optional<std::string> id = rule_file_id(*text);
    if (!id) {
      report.fail(fmt::format("ast {}: no \"id:\" line", entry.name));
    } else if (config.disabled_ast_ids.contains(*id)) {
      // A disabled rule gets a SKIP line and is neither proven nor counted.
      report.skip(fmt::format("ast {} (astDisable)", *id));
    } else if (fired(run, *id)) {
      report.ok(fmt::format("ast {}", *id));
    } else {
      report.fail(fmt::format(
          "ast {}: did not fire on fixtures — add a trigger to the project fixtures dir", *id));
    }
  }
}

// Every project AST rule (every existing rule directory but the built-in one) fires on the
// fixtures, unless it is disabled.
void check_project_ast_rules(const LoadedConfig& config, const AstStepResult& run, Report& report) {
  // The built-in directory is left out by comparing strings, so a differently spelled path to it
  // is treated as a project directory.
  const std::string builtin = platform::join_path(engine_root(), "rules/baseline/ast");
  std::vector<std::string> dirs;
  for (const std::string& dir : config.ast_rule_dirs) {
    // Configured rule directories that are not directories are dropped without a message.
    if (dir != builtin && platform::is_directory(dir)) dirs.push_back(dir);
  }
  // With no project rule directories, this check writes no line at all.
  if (dirs.empty()) return;
  if (!run.ok) {
    report.warn("ast-grep unavailable — project ast rules not verified");
    return;
  }
  for (const std::string& dir : dirs) check_project_rule_dir(config, dir, run, report);
}

std::string parser_fixture_base(const LoadedConfig& config) {
  // The base is the first configured fixture directory whether or not it exists; only with none
  // configured does it fall back to the config directory.
  if (config.fixtures_dirs.empty()) {
    return platform::join_path(config.config_dir, "fixtures/checker-outputs");
  }
  return platform::join_path(config.fixtures_dirs.front(), "checker-outputs");
}

void check_parser(const std::string& base, const ParserFixture& fixture, Report& report) {
  const std::string input_path = platform::join_path(base, fixture.input);
  const std::string expected_path = platform::join_path(base, fixture.expected);
  // A missing input or expected file is one failure for the row, and nothing is read.
  if (!platform::exists(input_path) || !platform::exists(expected_path)) {
    report.fail(fmt::format("parser {}: fixture missing", fixture.name));
    return;
  }
  auto input = platform::read_file(input_path);
  if (!input) {
    report.fail(fmt::format("parser {}: read {}: {}", fixture.name, input_path, input.error()));
    return;
  }
  auto expected = platform::read_file(expected_path);
  if (!expected) {
    report.fail(
        fmt::format("parser {}: read {}: {}", fixture.name, expected_path, expected.error()));
    return;
  }
  // An expected file that is not JSON is compared as raw text, so the row fails unless the
  // parser's output equals it byte for byte.
  const std::string wanted = canonical_json_text(*expected).value_or(*expected);
  auto parsed = fixture.parse(*input);
  if (!parsed) {
    report.fail(fmt::format("parser {}: {}", fixture.name, parsed.error()));
  } else if (*parsed == wanted) {
    report.ok(fmt::format("parser {}", fixture.name));
  } else {
    report.fail(fmt::format("parser {}: parsed output != expected", fixture.name));
  }
}

}  // namespace

int run_self_test(const LoadedConfig& config, const platform::Writer& err) {
  Report report(err);
  check_regex_rules(config, report);
  check_roots(config, report);
  const std::vector<std::string> fixture_dirs = existing_fixture_dirs(config, report);
  const AstStepResult run = check_ast_canary(config, fixture_dirs, report);
  check_project_ast_rules(config, run, report);
  const std::string base = parser_fixture_base(config);
  for (const ParserFixture& fixture : parser_fixtures()) check_parser(base, fixture, report);
  // The status is 1 when at least one check counted a failure, however many passed.
  return report.failures() > 0 ? 1 : 0;
}

}  // namespace tarnwick
