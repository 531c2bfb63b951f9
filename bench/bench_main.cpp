// tarnwick_bench: drives the scan library over a project for the benchmark runner (bench/run.sh).
//
//   tarnwick_bench scan <project> [--config F] [--plain] [--threads N] [--format digest|json]
//                       [--allowance-ms N]
//       discovery of the whole repository, then the regex stage (or, with --plain, the
//       straightforward reference algorithm), printing a digest of the (rule, file, line) hits or
//       the findings as compact JSON. The stage's messages go to standard error, among them one
//       per rule and file that reached its matching limit; --allowance-ms lowers the time a rule
//       may spend on a file, to see how close the rules come to it.
//   tarnwick_bench literals <project> [--config F]
//       the required literals derived for each active rule.
//   tarnwick_bench file <project> <path> [--config F]
//       a single-file scan as the `--file` gate runs it (fast tier: no checkers).
//   tarnwick_bench stage <checkers> <concurrency>
//       the checker stage with that many stand-in checkers, each running `sleep 1`, printing the
//       stage's wall time.
//
// The configuration (bench/config.toml unless --config) is read with the program's own loader,
// the project root being <project>.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/checkers/stage.h"
#include "core/config/load_config.h"
#include "core/config/loaded_config.h"
#include "core/config/raw_config.h"
#include "core/pipeline/scan.h"
#include "core/platform/files.h"
#include "core/platform/hash.h"
#include "core/platform/paths.h"
#include "core/regex/js_pattern.h"
#include "core/rules/embedded_packs.h"
#include "core/scan/enumerate.h"
#include "core/scan/regex_stage.h"

namespace tarnwick {
namespace {

Pattern pattern_of(const nlohmann::json& j) {
  Pattern p;
  p.id = j.value("id", "");
  p.title = j.value("title", "");
  p.category = j.value("category", "");
  p.severity = j.value("severity", "");
  p.pattern = j.value("pattern", "");
  if (j.contains("flags")) p.flags = j["flags"].get<std::string>();
  p.resolution = j.value("resolution", "");
  if (j.contains("includeGlobs")) {
    p.include_globs = j["includeGlobs"].get<std::vector<std::string>>();
  }
  if (j.contains("excludeGlobs")) {
    p.exclude_globs = j["excludeGlobs"].get<std::vector<std::string>>();
  }
  if (j.contains("scanTestFiles")) p.scan_test_files = j["scanTestFiles"].get<bool>();
  if (j.contains("minFiles")) p.min_files = j["minFiles"].get<uint32_t>();
  if (j.contains("matchIn")) p.match_in = j["matchIn"].get<std::string>();
  return p;
}

// The rules of the named built-in packs, for as long as loading does not resolve packs itself.
bool add_packs(std::string_view document, const std::vector<std::string>& names,
               std::vector<Pattern>& rules) {
  for (const auto& pack : embedded_packs()) {
    if (pack.name != document) continue;
    auto doc = nlohmann::json::parse(pack.text);
    for (const std::string& name : names) {
      if (!doc.contains(name)) {
        fmt::print(stderr, "tarnwick_bench: no pack {} in {}\n", name, document);
        return false;
      }
      for (const auto& rule : doc[name]) rules.push_back(pattern_of(rule));
    }
    return true;
  }
  return false;
}

// The configuration file read and resolved by the program's own loader, with `project` as the
// project root (the corpus lives outside any repository of ours).
std::optional<LoadedConfig> load(const std::string& config_path, const std::string& project) {
  auto text = platform::read_file(config_path);
  if (!text) {
    fmt::print(stderr, "tarnwick_bench: read {}: {}\n", config_path, text.error());
    return std::nullopt;
  }
  auto raw = parse_raw_config(*text);
  if (!raw) {
    fmt::print(stderr, "tarnwick_bench: parse {}: {}\n", config_path, raw.error());
    return std::nullopt;
  }
  auto config = resolve_config(*raw, platform::parent_path(config_path).value_or("."), project);
  if (!config) {
    fmt::print(stderr, "{}\n", config.error());
    return std::nullopt;
  }
  if (config->rules.empty() && (!add_packs("baseline.json", raw->baseline, config->rules) ||
                                !add_packs("stack.json", raw->stack, config->rules))) {
    return std::nullopt;
  }
  return std::move(*config);
}

void print_findings(const std::vector<Violation>& found, std::string_view format) {
  if (format == "json") {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& v : found) {
      all.push_back({{"id", v.id},
                     {"severity", v.severity},
                     {"category", v.category},
                     {"file", v.file},
                     {"line", v.line},
                     {"fullLine", v.full_line},
                     {"text", v.text},
                     {"resolution", v.resolution},
                     {"engine", v.engine}});
    }
    std::string out = all.dump() + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return;
  }
  std::string hits;
  for (const auto& v : found) hits += fmt::format("{}\t{}\t{}\n", v.id, v.file, v.line);
  fmt::print("findings {} digest {}\n", found.size(), platform::sha256_hex(hits));
}

Availability stand_in_detect(const LoadedConfig&, const CheckerTable&) { return {true, {}}; }
CheckerOutput stand_in_run(const LoadedConfig& config, const CheckerTable&, const CheckScope&) {
  ToolRun run = run_tool(config.project_root, {"sleep", "1"});
  return run.exited_with(0) ? CheckerOutput{} : CheckerOutput{{}, {"sleep failed: x"}};
}

// The checker stage's own cost and parallelism: stand-ins that each take one second.
int stage_bench(size_t checkers, uint32_t concurrency) {
  constexpr std::string_view kNames[] = {"tsc",       "knip",          "jscpd",      "depcruise",
                                         "seepcheck", "type-coverage", "shellcheck", "actionlint",
                                         "typos",     "diff-shape"};
  std::vector<CheckerRow> rows;
  LoadedConfig config;
  config.project_root = "/";
  config.config_dir = "/nonexistent";
  config.checker_concurrency = concurrency;
  for (size_t i = 0; i < checkers && i < std::size(kNames); ++i) {
    rows.push_back({kNames[i], stand_in_detect, stand_in_run});
    config.checker_tables[std::string(kNames[i])] = "{}";
  }
  auto start = std::chrono::steady_clock::now();
  CheckerStageResult result = run_checker_stage(config, {"full", {}}, rows);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fmt::print("{} checkers of 1 s, concurrency {}: stage {:.3f} s, {} message(s)\n", rows.size(),
             concurrency, seconds, result.messages.size());
  return result.messages.empty() ? 0 : 1;
}

int usage() {
  std::fputs(
      "usage: tarnwick_bench scan <project> [--config F] [--plain] [--threads N] "
      "[--format digest|json] [--allowance-ms N]\n"
      "       tarnwick_bench file <project> <path> [--config F]\n"
      "       tarnwick_bench stage <checkers> <concurrency>\n",
      stderr);
  return 2;
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return usage();
  const std::string command = args[0];
  if (command == "stage") {
    if (args.size() != 3) return usage();
    return stage_bench(std::stoul(args[1]), static_cast<uint32_t>(std::stoul(args[2])));
  }
  const std::string project = args[1];
  std::string config_path = TARNWICK_BENCH_DIR "/config.toml";
  std::string format = "digest";
  std::string file;
  bool plain = false;
  unsigned threads = 0;
  RegexStageOptions options;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--config" && has_value) {
      config_path = args[++i];
    } else if (a == "--format" && has_value) {
      format = args[++i];
    } else if (a == "--threads" && has_value) {
      threads = static_cast<unsigned>(std::stoul(args[++i]));
    } else if (a == "--allowance-ms" && has_value) {
      options.match_allowance = std::chrono::milliseconds(std::stoul(args[++i]));
    } else if (a == "--plain") {
      plain = true;
    } else if (command == "file" && file.empty()) {
      file = a;
    } else {
      return usage();
    }
  }
  auto config = load(config_path, project);
  if (!config) return 1;

  if (command == "file") {
    if (file.empty()) return usage();
    ScanResult r = run_scan(Scope{ScopeKind::file, file}, *config, CheckerSwitch::off);
    // The gate's fast tier computes no fingerprint: no digest here either.
    if (format == "digest") {
      fmt::print("findings {}\n", r.violations.size());
    } else {
      print_findings(r.violations.to_vector(), format);
    }
    return r.violations.empty() ? 0 : 1;
  }
  if (command == "literals") {
    for (const Pattern& rule : config->rules) {
      auto compiled = compile_js_pattern(rule.pattern, rule.flags.value_or(""));
      if (!compiled) continue;
      const auto& lits = compiled->required_literals();
      std::string shown = lits.empty() ? "(every line)"
                                       : fmt::format("{}{}", compiled->ignore_case() ? "(?i) " : "",
                                                     fmt::join(lits, " | "));
      fmt::print("{}: {}\n", rule.id, shown);
    }
    return 0;
  }
  if (command != "scan") return usage();
  std::vector<std::string> files =
      enumerate(Scope{ScopeKind::repo, ""}, enumeration_inputs(*config));
  options.threads = threads;
  RegexStageResult result =
      plain ? run_regex_stage_plain(config->rules, ScopeKind::repo, project, files)
            : run_regex_stage(config->rules, ScopeKind::repo, project, files, options);
  for (const std::string& m : result.messages) fmt::print(stderr, "{}\n", m);
  print_findings(result.violations, format);
  return 0;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) { return tarnwick::run(argc, argv); }
