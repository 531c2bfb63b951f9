/*
 * Runs ast-grep with the project's rule directories and converts its JSON matches into violations.
 * run_ast_step keeps the rule directories that exist, finds a project-local or PATH binary, and
 * writes an sgconfig.yml listing them into a temporary directory. It then scans files in place,
 * and scans copies written under that directory for files whose content is supplied in
 * options.contents. scan_into appends each run's parsed findings and notes to one AstStepResult,
 * and the findings are sorted at the end. ast_messages turns the result into one failure line or a
 * list of prefixed notes.
 */
#include "core/checkers/ast_step.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>

#include "core/checkers/report_fields.h"
#include "core/checkers/shared.h"
#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kNotFound =
    "ast-grep binary not found (npm i -g @ast-grep/cli) — bucket-B rules SKIPPED";
constexpr std::string_view kPathNotice =
    "ast-grep: using PATH binary (version not pinned — results may differ from CI)";
constexpr size_t kStderrExcerpt = 500;

// from_search_path marks a binary found only by name on PATH, which adds an unpinned-version
// notice.
struct Program {
  std::string path;
  bool from_search_path = false;
};

// A project-local binary wins. Otherwise a "--version" probe on PATH must succeed, or the binary
// counts as not found.
std::optional<Program> find_ast_grep(const std::string& project_root) {
  if (std::optional<std::string> local = local_program(project_root, "ast-grep")) {
    return Program{*local, false};
  }
  platform::ProcessRequest probe{{"ast-grep", "--version"}, project_root, std::nullopt, {}};
  if (!platform::run_process(probe).ok()) return std::nullopt;
  return Program{"ast-grep", true};
}

bool is_typescript(const std::string& path) {
  return path.size() > 2 && (path.ends_with(".ts") || path.ends_with(".tsx"));
}

// ast-grep lines are zero-based, and the clamp keeps the +1 from wrapping. Example: 41 gives 42,
// and a missing or negative value gives 1.
uint32_t line_of(const Json& match) {
  auto range = match.find("range");
  if (range == match.end() || !range->is_object()) return 1;
  auto start = range->find("start");
  if (start == range->end() || !start->is_object()) return 1;
  auto line = start->find("line");
  // The parser gives every non-negative integer the unsigned type.
  if (line == start->end() || !line->is_number_unsigned()) return 1;
  uint64_t zero_based = line->get<uint64_t>();
  return static_cast<uint32_t>(
      std::min<uint64_t>(zero_based, std::numeric_limits<uint32_t>::max() - 1) + 1);
}

Violation read_match(const Json& match, std::vector<std::string>& notes) {
  Violation v;
  const std::string* rule_id = string_field(match, "ruleId");
  v.id = rule_id ? *rule_id : "unknown";

  const std::string* note_text = string_field(match, "note");
  Json note = Json::object();
  // The match's note is itself a JSON string. A missing note parses as "{}", and an invalid one
  // adds a note and leaves an empty object.
  auto parsed = platform::json::parse(note_text ? *note_text : "{}");
  if (parsed) {
    note = std::move(*parsed);
  } else {
    notes.push_back(fmt::format("rule {}: note is not valid JSON", v.id));
  }
  if (!note.is_object()) note = Json::object();

  const std::string* lines = string_field(match, "lines");
  // Only the first matched line is kept for both the excerpt and full_line.
  std::string matched = lines ? lines->substr(0, lines->find('\n')) : "";

  if (const std::string* severity = string_field(note, "severity")) {
    v.severity = *severity;
  } else {
    const std::string* level = string_field(match, "severity");
    // Without a severity in the note, ast-grep's "error" level becomes "high" and anything else
    // "medium".
    v.severity = level && *level == "error" ? "high" : "medium";
  }
  const std::string* category = string_field(note, "category");
  v.category = category ? *category : "convention";
  v.line = line_of(match);
  const std::string* file = string_field(match, "file");
  v.file = file ? *file : "";
  if (const std::string* resolution = string_field(note, "resolution")) {
    v.resolution = *resolution;
  } else if (const std::string* message = string_field(match, "message")) {
    v.resolution = *message;
  }
  v.text = excerpt(platform::trim_unicode(matched), kTextExcerpt);
  v.full_line = std::move(matched);
  v.engine = "ast";
  return v;
}

std::string yaml_quoted(const std::string& text) {
  // A JSON string is a valid double-quoted YAML scalar.
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string parent_dir(const std::string& path) {
  size_t slash = path.rfind('/');
  // A path without a slash has "." as its parent.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// One ast-grep run over `paths` in `cwd`: its findings and notes join `result`; the failure text
// when it could not start.
std::optional<std::string> scan_into(AstStepResult& result, std::vector<std::string> argv,
                                     const std::string& cwd,
                                     const std::vector<std::string>& paths) {
  argv.insert(argv.end(), paths.begin(), paths.end());
  ToolRun run = run_tool(cwd, argv);
  // Only a failure to start counts as failure; any exit code is accepted and its output parsed.
  if (!run.started) return run_failure(run);
  AstReport report = read_ast_report(platform::trim_unicode(run.out));
  result.violations.insert(result.violations.end(),
                           std::make_move_iterator(report.violations.begin()),
                           std::make_move_iterator(report.violations.end()));
  result.notes.insert(result.notes.end(), report.notes.begin(), report.notes.end());
  std::string lowered = run.err;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  // The check looks for "error" in any case, but a stderr containing ast-grep's own "error(s)
  // found in code" summary is not added as a note.
  if (lowered.find("error") != std::string::npos &&
      run.err.find("error(s) found in code") == std::string::npos) {
    result.notes.push_back(fmt::format("ast-grep stderr: {}",
                                       excerpt(platform::trim_unicode(run.err), kStderrExcerpt)));
  }
  return std::nullopt;
}

}  // namespace

// Example: {"rules"} gives "ruleDirs:\n  - \"rules\"\n".
std::string sgconfig_text(const std::vector<std::string>& rule_dirs) {
  std::vector<std::string> items;
  for (const std::string& dir : rule_dirs) items.push_back("  - " + yaml_quoted(dir));
  return fmt::format("ruleDirs:\n{}\n", fmt::join(items, "\n"));
}

AstReport read_ast_report(std::string_view json_text) {
  AstReport report;
  auto doc = platform::json::parse(json_text);
  // A parse error or a non-array document yields one note and no violations. Non-object items are
  // skipped.
  if (!doc) {
    report.notes.push_back(fmt::format("ast-grep JSON parse error: {}", doc.error()));
    return report;
  }
  if (!doc->is_array()) {
    report.notes.emplace_back("ast-grep output was not an array");
    return report;
  }
  for (const Json& match : *doc) {
    if (match.is_object()) report.violations.push_back(read_match(match, report.notes));
  }
  return report;
}

AstStepResult run_ast_step(const LoadedConfig& config,
                           const std::optional<std::vector<std::string>>& files,
                           const AstStepOptions& options) {
  AstStepResult result;
  std::vector<std::string> dirs;
  for (const std::string& dir : config.ast_rule_dirs) {
    if (platform::is_directory(dir)) dirs.push_back(dir);
  }
  // With no existing rule directory, the default result is returned without looking for ast-grep.
  if (dirs.empty()) return result;

  std::optional<Program> program = find_ast_grep(config.project_root);
  // A missing binary gives a not-ok result whose only note is the not-found text.
  if (!program) return AstStepResult{{}, {std::string(kNotFound)}, false};
  if (program->from_search_path) result.notes.emplace_back(kPathNotice);

  std::vector<std::string> paths;
  if (files) {
    for (const std::string& file : *files) {
      // Only .ts and .tsx files are scanned unless all_files is set. When none qualify, nothing
      // runs.
      if (options.all_files || is_typescript(file)) paths.push_back(file);
    }
    if (paths.empty()) return result;
  } else {
    // Without a file list, the configured root texts are scanned.
    paths = config.root_texts;
  }

  auto failed = [](const std::string& why) {
    return AstStepResult{{}, {fmt::format("ast-grep failed: {}", why)}, false};
  };
  auto temp = TempDir::create("tarnwick-sg-");
  if (!temp) return failed(temp.error());
  const std::string sgconfig = platform::join_path(temp->path(), "sgconfig.yml");
  if (auto written = platform::write_file_atomic(sgconfig, sgconfig_text(dirs)); !written) {
    return failed(written.error());
  }

  // Files with content standing in for them are examined as copies; the rest in place.
  std::vector<std::string> copied;
  if (options.contents != nullptr && files) {
    // Paths with supplied content move into copied, so no path is scanned both in place and as a
    // copy.
    std::erase_if(paths, [&](const std::string& path) {
      if (!options.contents->contains(path)) return false;
      copied.push_back(path);
      return true;
    });
  }
  const std::vector<std::string> base = {program->path, "scan", "--config", sgconfig, "--json"};
  if (!paths.empty()) {
    if (auto failure = scan_into(result, base, config.project_root, paths)) return failed(*failure);
  }
  if (!copied.empty()) {
    const std::string copies = platform::join_path(temp->path(), "files");
    for (const std::string& path : copied) {
      const std::string to = platform::join_path(copies, path);
      auto made = platform::make_dirs(parent_dir(to));
      if (!made) return failed(made.error());
      // Each copy keeps its relative path under "files", so the copy scan reports the real paths.
      auto written = platform::write_new_file(to, options.contents->find(path)->second);
      if (!written) return failed(written.error());
    }
    // ast-grep names the files as they were given, relative to its working directory: the copies
    // are reported under their real paths.
    if (auto failure = scan_into(result, base, copies, copied)) return failed(*failure);
  }
  // ast-grep scans files on several threads and reports them in the order they finish; the same
  // run must give the same report, so findings are put in file and line order.
  std::stable_sort(result.violations.begin(), result.violations.end(),
                   [](const Violation& a, const Violation& b) {
                     // Ties are broken by rule id, and the stable sort keeps ast-grep's order for
                     // identical keys.
                     return std::tie(a.file, a.line, a.id) < std::tie(b.file, b.line, b.id);
                   });
  return result;
}

std::vector<std::string> ast_messages(const AstStepResult& result) {
  // A failed result becomes one message with its notes joined by "; ". A successful one gives each
  // note prefixed with "ast-grep: ".
  if (!result.ok) return {fmt::format("{}", fmt::join(result.notes, "; "))};
  std::vector<std::string> messages;
  for (const std::string& note : result.notes) messages.push_back("ast-grep: " + note);
  return messages;
}

}  // namespace tarnwick
