/*
 * Runs dependency-cruiser over the configured source roots and turns its rule violations into
 * findings. Detection and the run use the same local-binary check and rules-file lookup.
 * depcruise_json produces the raw JSON. parse_depcruise_output keeps only the violations that name
 * both ends. depcruise_violation then keeps only warn and error violations, mapped to high and
 * critical.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/checkers/checker.h"
#include "core/checkers/js_parsers.h"
#include "core/checkers/report_fields.h"
#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"

namespace tarnwick {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kResolution =
    "Respect the dependency rule — restructure the import, do not relax the rule.";

}  // namespace

std::expected<std::vector<DepcruiseRecord>, std::string> parse_depcruise_output(
    std::string_view out) {
  auto doc = platform::json::parse(out);
  if (!doc) return std::unexpected(fmt::format("depcruise JSON parse error: {}", doc.error()));
  std::vector<DepcruiseRecord> records;
  // A document that parses but lacks the expected object shape gives no records rather than an
  // error; only unparsable text is an error.
  if (!doc->is_object()) return records;
  auto summary = doc->find("summary");
  if (summary == doc->end() || !summary->is_object()) return records;
  auto violations = summary->find("violations");
  if (violations == summary->end() || !violations->is_array()) return records;
  for (const Json& item : *violations) {
    if (!item.is_object()) continue;
    const std::string* from = string_field(item, "from");
    const std::string* to = string_field(item, "to");
    // A violation missing from or to is dropped. A missing rule object falls back to the name
    // "unknown" and the severity "error", so such a violation still becomes a critical finding.
    if (from == nullptr || to == nullptr) continue;
    const std::string* name = nullptr;
    const std::string* severity = nullptr;
    if (auto rule = item.find("rule"); rule != item.end() && rule->is_object()) {
      name = string_field(*rule, "name");
      severity = string_field(*rule, "severity");
    }
    records.push_back(
        DepcruiseRecord{name ? *name : "unknown", severity ? *severity : "error", *from, *to});
  }
  return records;
}

std::optional<Violation> depcruise_violation(const DepcruiseRecord& record) {
  // info, ignore and any unrecognised severity are discarded, as is an empty from, because the
  // finding is placed on that file.
  if ((record.severity != "warn" && record.severity != "error") || record.from.empty()) {
    return std::nullopt;
  }
  Violation v;
  v.id = "depcruise-" + record.rule;
  v.severity = record.severity == "error" ? "critical" : "high";
  v.category = "architecture";
  v.file = record.from;
  // The record carries no line, so the finding points at the first line of the importing file.
  v.line = 1;
  v.text = excerpt(fmt::format("{} → {} violates {}", record.from, record.to, record.rule),
                   kTextExcerpt);
  v.resolution = kResolution;
  v.engine = "checker:depcruise";
  return v;
}

std::optional<std::string> depcruise_rules_file(const LoadedConfig& config,
                                                const CheckerTable& table) {
  std::vector<std::string> candidates;
  // A configured rules path is only the first candidate; when that file does not exist, the lookup
  // goes on to the default names.
  if (std::optional<std::string> rules = table.string("rules")) {
    candidates.push_back(platform::join_path(config.config_dir, *rules));
  }
  candidates.push_back(platform::join_path(config.config_dir, "depcruise.cjs"));
  for (std::string_view name :
       {".dependency-cruiser.js", ".dependency-cruiser.cjs", ".dependency-cruiser.json"}) {
    candidates.push_back(platform::join_path(config.project_root, name));
  }
  for (const std::string& candidate : candidates) {
    // The first existing candidate wins. For example, with no rules key and both depcruise.cjs in
    // the configuration directory and .dependency-cruiser.js in the project root, depcruise.cjs is
    // used.
    if (platform::exists(candidate)) return candidate;
  }
  return std::nullopt;
}

Availability detect_depcruise(const LoadedConfig& config, const CheckerTable& table) {
  if (!local_program(config.project_root, "depcruise")) return {false, "no local depcruise binary"};
  if (!depcruise_rules_file(config, table)) return {false, "no depcruise rules file"};
  return {true, {}};
}

std::expected<std::string, std::string> depcruise_json(const LoadedConfig& config,
                                                       const CheckerTable& table) {
  std::optional<std::string> program = local_program(config.project_root, "depcruise");
  if (!program) return std::unexpected(std::string("no local depcruise binary"));
  std::optional<std::string> rules = depcruise_rules_file(config, table);
  if (!rules) return std::unexpected(std::string("no depcruise rules file"));

  std::vector<std::string> argv = {*program, "--config", *rules, "--output-type", "json"};
  // Each root text is appended as its own positional argument after the options.
  argv.insert(argv.end(), config.root_texts.begin(), config.root_texts.end());
  auto run = run_json_tool("depcruise", config.project_root, argv, table_time_limit(table));
  if (!run) return std::unexpected(run.error());
  return std::move(run->out);
}

CheckerOutput run_depcruise(const LoadedConfig& config, const CheckerTable& table,
                            const CheckScope&) {
  std::expected<std::string, std::string> json = depcruise_json(config, table);
  // Setup, run and parse errors become the checker's single message with no findings. The scope is
  // ignored because the whole roots are always cruised.
  if (!json) return CheckerOutput{{}, {json.error()}};
  auto records = parse_depcruise_output(*json);
  if (!records) return CheckerOutput{{}, {records.error()}};
  CheckerOutput output;
  for (const DepcruiseRecord& record : *records) {
    if (std::optional<Violation> v = depcruise_violation(record)) {
      output.violations.push_back(std::move(*v));
    }
  }
  return output;
}

}  // namespace tarnwick
