/*
 * Runs the TypeScript compiler in check-only mode over one or more configured project files and
 * turns its diagnostics into violations. find_compiler prefers the project's node_modules/.bin/tsc
 * and falls back to "tsc" on the search path, in which case a notice is added. Each project runs
 * in its own compiler process on a worker pool, optionally with an incremental build-info file in
 * the cache directory named by tsc_build_info_name. parse_tsc_output splits the plain output into
 * per-file diagnostics and project-wide compiler errors. Silent non-zero exits and abnormal ends
 * become errors.
 */
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>

#include "core/checkers/checker.h"
#include "core/checkers/js_parsers.h"
#include "core/platform/files.h"
#include "core/platform/parallel.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/scan/progress.h"

namespace tarnwick {

namespace {

constexpr std::string_view kResolution = "Fix the type error — do not suppress.";
constexpr std::string_view kPathNotice =
    "tsc: using PATH binary (version not pinned — results may differ from CI)";

// from_search_path marks a compiler found by its bare name, which run_tsc reports with
// kPathNotice.
struct Compiler {
  std::string program;
  bool from_search_path = false;
};

// The project's own compiler, else one on the search path that answers `--version`.
std::optional<Compiler> find_compiler(const std::string& project_root) {
  if (std::optional<std::string> local = local_program(project_root, "tsc")) {
    return Compiler{*local, false};
  }
  // The bare name is resolved through the search path when it runs. A probe that doesn't exit with
  // 0 counts as no compiler, and the probe runs on each call.
  if (run_tool(project_root, {"tsc", "--version"}).exited_with(0)) return Compiler{"tsc", true};
  return std::nullopt;
}

// The `tsconfig` key: one project file or a list of them; "tsconfig.json" when absent.
std::vector<std::string> projects_of(const CheckerTable& table) {
  // A single string is tried before a list of strings; with neither, the default project file is
  // used.
  if (std::optional<std::string> one = table.string("tsconfig")) return {*one};
  if (std::optional<std::vector<std::string>> many = table.strings("tsconfig")) return *many;
  return {"tsconfig.json"};
}

uint32_t line_or_one(std::string_view digits) {
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc{} && end == digits.data() + digits.size() ? n : 1;
}

}  // namespace

TscOutput parse_tsc_output(std::string_view out) {
  // For lines such as "error TS5058: ..." that concern the whole project rather than one file;
  // FullMatch means the line must begin with "error".
  static const RE2 kCompilerWide(R"(error (TS\d+): (.*))");
  static const RE2 kDiagnostic(R"((.+?)\((\d+),(\d+)\): error (TS\d+): (.*))");
  static const RE2 kContinuation(R"(^\s+\S)");
  TscOutput parsed;
  std::string_view rest = out;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // Lines are split on "\n" and a trailing "\r" is dropped, so Windows line ends parse too.
    if (line.ends_with('\r')) line.remove_suffix(1);

    std::string code, message, file, line_no, column;
    if (RE2::FullMatch(line, kCompilerWide, &code, &message)) {
      parsed.compiler_errors.push_back(fmt::format("{}: {}", code, message));
    } else if (RE2::FullMatch(line, kDiagnostic, &file, &line_no, &column, &code, &message)) {
      // Backslashes become "/" so Windows-style paths take the same form as the other checkers'
      // paths.
      std::replace(file.begin(), file.end(), '\\', '/');
      parsed.diagnostics.push_back(TscDiagnostic{std::move(file), line_or_one(line_no),
                                                 std::move(code), std::move(message)});
    } else if (!parsed.diagnostics.empty() && RE2::PartialMatch(line, kContinuation)) {
      // The compiler explains an error on indented lines below it ("Types of property ...").
      std::string& text = parsed.diagnostics.back().message;
      if (!text.empty()) text += ' ';
      text += platform::trim_unicode(line);
    }
  }
  return parsed;
}

std::string tsc_build_info_name(std::string_view project) {
  // Each run of characters other than letters, digits, "_", "." and "-" becomes one "_". For
  // example, "packages/web/tsconfig.json" gives "tsc-packages_web_tsconfig.json.tsbuildinfo", so
  // each project gets its own file.
  static const RE2 kOther(R"([^\p{L}\p{N}_.\-]+)");
  std::string name = platform::lossy_utf8(project);
  RE2::GlobalReplace(&name, kOther, "_");
  return fmt::format("tsc-{}.tsbuildinfo", name);
}

Violation tsc_violation(const std::string& project_root, const TscDiagnostic& diagnostic) {
  Violation v;
  v.id = "tsc-" + diagnostic.code;
  v.severity = "high";
  v.category = "types";
  // The file is kept as parsed, without normalize_tool_path.
  v.file = diagnostic.file;
  v.line = diagnostic.line;
  v.full_line = source_line(project_root, v.file, v.line);
  v.text = excerpt(platform::trim_unicode(diagnostic.message), kTextExcerpt);
  v.resolution = kResolution;
  v.engine = "checker:tsc";
  return v;
}

Availability detect_tsc(const LoadedConfig& config, const CheckerTable& table) {
  // Every configured project file must exist; the first missing one names the reason, such as "no
  // tsconfig.json".
  for (const std::string& project : projects_of(table)) {
    if (!platform::exists(platform::join_path(config.project_root, project))) {
      return {false, "no " + project};
    }
  }
  if (!find_compiler(config.project_root)) return {false, "no tsc binary (local or PATH)"};
  return {true, {}};
}

std::vector<std::string> tsc_arguments(const std::string& project_root, const std::string& project,
                                       const std::optional<std::string>& build_info_dir) {
  // "--pretty false" gives the one-line "file(line,col): error TSxxxx:" form that parse_tsc_output
  // expects.
  std::vector<std::string> args = {"--noEmit", "--pretty", "false", "-p",
                                   platform::join_path(project_root, project)};
  if (build_info_dir) {
    args.insert(args.end(), {"--incremental", "--tsBuildInfoFile",
                             platform::join_path(*build_info_dir, tsc_build_info_name(project))});
  }
  return args;
}

// The scope is unused: every project is always checked whole.
CheckerOutput run_tsc(const LoadedConfig& config, const CheckerTable& table, const CheckScope&) {
  std::optional<Compiler> compiler = find_compiler(config.project_root);
  // A compiler that can't be found at run time gives empty output with no error.
  if (!compiler) return {};
  CheckerOutput output;
  // The notice goes into errors, but it holds none of the stage's infra markers, so it shows as a
  // message without marking the checker failed.
  if (compiler->from_search_path) output.errors.emplace_back(kPathNotice);

  const auto time_limit = table_time_limit(table);
  const std::vector<std::string> projects = projects_of(table);
  // Build-info files live in the cache directory; without one the check runs without them.
  std::optional<std::string> build_info_dir;
  // Incremental mode defaults to on; a cache directory that can't be created just turns it off.
  if (table.boolean("incremental").value_or(true)) {
    if (auto dir = cache_dir(config.config_dir)) build_info_dir = *dir;
  }

  // Projects run on a pool of their own, each result in its project's slot.
  std::vector<ToolRun> runs(projects.size());
  platform::for_each_index(projects.size(), config.checker_concurrency, [&] {
    return [&](size_t i) {
      std::vector<std::string> argv = {compiler->program};
      for (std::string& arg : tsc_arguments(config.project_root, projects[i], build_info_dir)) {
        argv.push_back(std::move(arg));
      }
      StageTimer timer = StageTimer::begin(fmt::format("tsc:{}", projects[i]));
      runs[i] = run_tool(config.project_root, argv, time_limit);
      timer.finish();
    };
  });

  for (size_t i = 0; i < projects.size(); ++i) {
    const ToolRun& run = runs[i];
    // A project that didn't start or hit its time limit is reported and its output is not parsed.
    if (!run.started || run.timed_out) {
      output.errors.push_back(fmt::format("tsc({}) failed: {}", projects[i], run_failure(run)));
      continue;
    }
    TscOutput parsed = parse_tsc_output(run.out);
    for (const std::string& error : parsed.compiler_errors) {
      output.errors.push_back(fmt::format("tsc({}) failed: {}", projects[i], error));
    }
    for (const TscDiagnostic& diagnostic : parsed.diagnostics) {
      output.violations.push_back(tsc_violation(config.project_root, diagnostic));
    }
    // A compiler that died, or failed without saying why in its own words, has not checked the
    // project: a clean result would be a lie.
    if (!run.exited) {
      output.errors.push_back(fmt::format("tsc({}) failed: {}", projects[i], run_failure(run)));
    } else if (run.exit_code != 0 && parsed.diagnostics.empty() && parsed.compiler_errors.empty()) {
      std::string said = output_excerpt(run);
      output.errors.push_back(
          fmt::format("tsc({}) failed: {}", projects[i], said.empty() ? run_failure(run) : said));
    }
  }
  return output;
}

}  // namespace tarnwick
