/*
 * Runs seepcheck, a binary looked for outside node_modules, and turns its JSON output into
 * "boundary" violations. find_seepcheck tries several fixed locations and serves both
 * detect_seepcheck and run_seepcheck. run_seepcheck adds a rules file when one exists, plus the
 * configured root texts. parse_seepcheck_output keeps the tool's own error strings and its
 * findings. Unlike the parsers that return std::expected, a non-object document yields empty
 * output instead of an error. By then run_json_tool has already rejected output that is not valid
 * JSON.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/checkers/checker.h"
#include "core/checkers/report_fields.h"
#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"
#include "core/rules/engine_root.h"

namespace tarnwick {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kResolution =
    "Route I/O through a service layer / API client — the component depends on the abstraction, "
    "not the transport.";

// seepcheck is not a registry download: it lives in the engine root or is built in the project.
std::optional<std::string> find_seepcheck(const LoadedConfig& config, const CheckerTable& table) {
  // Candidates in order: the table's "bin" under the project root, SEEPCHECK_BIN, the engine
  // root's bin/seepcheck, then the project's release and debug builds. The first one that exists
  // wins; none is executed as a probe.
  std::vector<std::string> candidates;
  if (std::optional<std::string> bin = table.string("bin"); bin && !bin->empty()) {
    candidates.push_back(platform::join_path(config.project_root, *bin));
  }
  if (std::optional<std::string> env = platform::get_env("SEEPCHECK_BIN"); env && !env->empty()) {
    candidates.push_back(*env);
  }
  candidates.push_back(platform::join_path(engine_root(), "bin/seepcheck"));
  for (const char* build : {"release", "debug"}) {
    candidates.push_back(platform::join_path(
        config.project_root, fmt::format("tools/seepcheck/target/{}/seepcheck", build)));
  }
  for (const std::string& candidate : candidates) {
    if (platform::exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<Violation> read_finding(const Json& item) {
  // A finding without a severity, or with a non-string one, counts as critical; a string other
  // than high, medium or critical drops the whole finding.
  std::string severity = "critical";
  if (const std::string* given = string_field(item, "severity")) {
    if (*given != "high" && *given != "medium" && *given != "critical") return std::nullopt;
    severity = *given;
  }
  const std::string* file = string_field(item, "file");
  // A finding without a non-empty string "file" is dropped.
  if (file == nullptr || file->empty()) return std::nullopt;
  const std::string* rule = string_field(item, "rule");
  const std::string* snippet = string_field(item, "snippet");
  const std::string* message = string_field(item, "message");
  const uint32_t line = position_field(item, "line").value_or(1);
  const std::string rule_text = rule ? *rule : "unknown";
  Violation v;
  v.id = "seepcheck-" + rule_text;
  v.severity = std::move(severity);
  v.category = "boundary";
  v.file = *file;
  v.line = line;
  // The shown line comes from the tool's snippet, not from reading the source file.
  v.full_line = snippet ? *snippet : "";
  // Falls back to the rule name, or "unknown", when there is no message.
  v.text = excerpt(message ? *message : rule_text, kTextExcerpt);
  v.resolution = kResolution;
  v.engine = "checker:seepcheck";
  return v;
}

}  // namespace

CheckerOutput parse_seepcheck_output(std::string_view json_text) {
  CheckerOutput output;
  auto doc = platform::json::parse(json_text);
  if (!doc || !doc->is_object()) return output;
  if (auto errors = doc->find("errors"); errors != doc->end() && errors->is_array()) {
    for (const Json& e : *errors) {
      if (e.is_string()) output.errors.push_back(e.get<std::string>());
    }
  }
  if (auto found = doc->find("violations"); found != doc->end() && found->is_array()) {
    for (const Json& item : *found) {
      if (!item.is_object()) continue;
      if (std::optional<Violation> v = read_finding(item)) output.violations.push_back(*v);
    }
  }
  return output;
}

Availability detect_seepcheck(const LoadedConfig& config, const CheckerTable& table) {
  if (find_seepcheck(config, table)) return {true, {}};
  return {false, "no seepcheck binary (build it with `cargo build --release` in tools/seepcheck)"};
}

CheckerOutput run_seepcheck(const LoadedConfig& config, const CheckerTable& table,
                            const CheckScope&) {
  std::optional<std::string> program = find_seepcheck(config, table);
  // Unlike the node_modules checkers, a missing binary here is reported as an error.
  if (!program) return CheckerOutput{{}, {"no seepcheck binary"}};
  std::vector<std::string> argv = {*program};
  std::string rules =
      platform::join_path(config.config_dir, table.string("rules").value_or("seepcheck.json"));
  if (platform::exists(rules)) {
    argv.push_back("--config");
    argv.push_back(rules);
  }
  argv.insert(argv.end(), config.root_texts.begin(), config.root_texts.end());
  auto run = run_json_tool("seepcheck", config.project_root, argv, table_time_limit(table));
  if (!run) return CheckerOutput{{}, {run.error()}};
  return parse_seepcheck_output(run->out);
}

}  // namespace tarnwick
