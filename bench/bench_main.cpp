// tarnwick_bench: drives the scan library over a project for the benchmark runner (bench/run.sh).
//
//   tarnwick_bench scan <project> [--config F] [--plain] [--threads N] [--format digest|json]
//       discovery of the whole repository, then the regex stage (or, with --plain, the
//       straightforward reference algorithm), printing a digest of the (rule, file, line) hits or
//       the findings as compact JSON.
//   tarnwick_bench literals <project> [--config F]
//       the required literals derived for each active rule.
//   tarnwick_bench file <project> <path> [--config F]
//       a single-file scan as the `--file` gate runs it (fast tier: no checkers).
//
// The configuration is read here with the few keys the benchmark needs (roots, exts, skipDirs,
// baseline, stack), the packs taken from the built-in documents.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <toml++/toml.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/config/loaded_config.h"
#include "core/pipeline/scan.h"
#include "core/platform/files.h"
#include "core/platform/hash.h"
#include "core/platform/paths.h"
#include "core/regex/js_pattern.h"
#include "core/rules/embedded_packs.h"
#include "core/scan/enumerate.h"
#include "core/scan/regex_stage.h"
#include "core/scan/required_literals.h"

namespace tarnwick {
namespace {

std::vector<std::string> strings_of(const toml::table& t, std::string_view key,
                                    std::vector<std::string> fallback) {
  const toml::array* a = t[key].as_array();
  if (a == nullptr) return fallback;
  std::vector<std::string> out;
  for (const auto& v : *a) {
    if (auto s = v.value<std::string>()) out.push_back(*s);
  }
  return out;
}

Pattern pattern_of(const nlohmann::json& j) {
  Pattern p;
  p.id = j.value("id", "");
  p.title = j.value("title", "");
  p.category = j.value("category", "");
  p.severity = j.value("severity", "");
  p.pattern = j.value("pattern", "");
  if (j.contains("flags")) p.flags = j["flags"].get<std::string>();
  p.resolution = j.value("resolution", "");
  if (j.contains("includeGlobs"))
    p.include_globs = j["includeGlobs"].get<std::vector<std::string>>();
  if (j.contains("excludeGlobs"))
    p.exclude_globs = j["excludeGlobs"].get<std::vector<std::string>>();
  if (j.contains("scanTestFiles")) p.scan_test_files = j["scanTestFiles"].get<bool>();
  if (j.contains("minFiles")) p.min_files = j["minFiles"].get<uint32_t>();
  return p;
}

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

std::optional<LoadedConfig> load(const std::string& config_path, const std::string& project) {
  auto text = platform::read_file(config_path);
  if (!text) {
    fmt::print(stderr, "tarnwick_bench: read {}: {}\n", config_path, text.error());
    return std::nullopt;
  }
  toml::table t;
  try {
    t = toml::parse(*text);
  } catch (const toml::parse_error& e) {
    fmt::print(stderr, "tarnwick_bench: parse {}: {}\n", config_path, e.description());
    return std::nullopt;
  }
  LoadedConfig c;
  c.project_root = project;
  c.root_texts = strings_of(t, "roots", {"src"});
  if (c.root_texts.empty()) c.root_texts = {"src"};
  for (const auto& r : c.root_texts) c.root_paths.push_back(platform::join_normalized(project, r));
  for (const auto& e : strings_of(t, "exts", {".ts", ".tsx", ".astro"})) c.extensions.insert(e);
  for (const auto& d : strings_of(t, "skipDirs", {"node_modules", "dist", "tests"})) {
    c.skip_dirs.insert(d);
  }
  if (!add_packs("baseline.json", strings_of(t, "baseline", {}), c.rules) ||
      !add_packs("stack.json", strings_of(t, "stack", {}), c.rules)) {
    return std::nullopt;
  }
  return c;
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

int usage() {
  std::fputs(
      "usage: tarnwick_bench scan <project> [--config F] [--plain] [--threads N] "
      "[--format digest|json]\n"
      "       tarnwick_bench file <project> <path> [--config F]\n",
      stderr);
  return 2;
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return usage();
  const std::string command = args[0];
  const std::string project = args[1];
  std::string config_path = TARNWICK_BENCH_DIR "/config.toml";
  std::string format = "digest";
  std::string file;
  bool plain = false;
  unsigned threads = 0;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--config" && has_value) {
      config_path = args[++i];
    } else if (a == "--format" && has_value) {
      format = args[++i];
    } else if (a == "--threads" && has_value) {
      threads = static_cast<unsigned>(std::stoul(args[++i]));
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
    print_findings(r.violations, format);
    return r.violations.empty() ? 0 : 1;
  }
  if (command == "literals") {
    for (const Pattern& rule : config->rules) {
      auto compiled = compile_js_pattern(rule.pattern, rule.flags.value_or(""));
      if (!compiled) continue;
      auto lits = required_literals(compiled->engine_pattern(), compiled->ignore_case());
      std::string shown = lits ? fmt::format("{}{}", lits->case_insensitive ? "(?i) " : "",
                                             fmt::join(lits->any_of, " | "))
                               : "(every line)";
      fmt::print("{}: {}\n", rule.id, shown);
    }
    return 0;
  }
  if (command != "scan") return usage();
  std::vector<std::string> files =
      enumerate(Scope{ScopeKind::repo, ""}, enumeration_inputs(*config));
  std::vector<Violation> found =
      plain ? run_regex_stage_plain(config->rules, ScopeKind::repo, project, files)
            : run_regex_stage(config->rules, ScopeKind::repo, project, files,
                              RegexStageOptions{threads});
  print_findings(found, format);
  return 0;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) { return tarnwick::run(argc, argv); }
