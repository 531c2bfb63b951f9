/*
 * Runs actionlint over a project's workflow files and turns its findings into violations.
 * run_actionlint finds the program, gets the YAML files from workflow_files, and first asks for
 * JSON through a template. If that run fails for any reason other than a timeout, or its output
 * does not parse, the program runs once more with plain output, which parse_actionlint_text reads
 * line by line. Both parsers give ActionlintRecord values. actionlint_violation maps each one to a
 * high-severity workflow violation whose id ends in the slug from actionlint_kind_slug.
 */
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "core/checkers/checker.h"
#include "core/checkers/parsers.h"
#include "core/checkers/report_fields.h"
#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kResolution =
    "Fix the GitHub Actions workflow issue reported by actionlint.";
constexpr std::string_view kWorkflowDir = ".github/workflows";

// Findings come with lower- or upper-case keys depending on the template that printed them.
const std::string* first_string(const Json& object, std::initializer_list<const char*> keys) {
  // Keys are tried in order, and the first one holding a string wins.
  for (const char* key : keys) {
    if (const std::string* text = string_field(object, key)) return text;
  }
  return nullptr;
}

// With no usable key the position is 1, so an unlocated finding points at the first line.
uint32_t first_position(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (std::optional<uint32_t> position = position_field(object, key)) return *position;
  }
  return 1;
}

// The whole string must parse. Example: "12" gives 12, while "", "1x" and a value too large for
// uint32 give 1.
uint32_t position_or_one(std::string_view digits) {
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc{} && end == digits.data() + digits.size() ? n : 1;
}

// A program run that ended the way actionlint ends when it has checked the files: exit code 0 (no
// finding) or 1 (findings).
bool checked(const ToolRun& run) { return run.started && run.exited && run.exit_code <= 1; }

std::string failure(const ToolRun& run) {
  // A run that did not start or ran out of time reports its failure reason. Otherwise the text is
  // an excerpt of the program's output.
  if (!run.started || run.timed_out) return "actionlint failed: " + run_failure(run);
  return "actionlint failed: " + output_excerpt(run);
}

}  // namespace

std::vector<std::string> workflow_files(const LoadedConfig& config, const CheckScope& scope) {
  std::vector<std::string> candidates;
  if (scope.name == "full") {
    // The full scope lists the workflow directory itself, sorted by name, and a missing directory
    // gives no candidates. Other scopes start from the scope's own files.
    auto entries = platform::list_dir(platform::join_path(config.project_root, kWorkflowDir));
    if (entries) {
      for (const platform::DirEntry& e : *entries) {
        candidates.push_back(fmt::format("{}/{}", kWorkflowDir, platform::lossy_utf8(e.name)));
      }
      std::ranges::sort(candidates);
    }
  } else {
    candidates = scoped_files(config.project_root, scope);
  }
  std::vector<std::string> files;
  for (const std::string& candidate : candidates) {
    // Every candidate is normalized and kept only if it lies under .github/workflows/, ends in yml
    // or yaml, and is a regular file now. Directories and deleted files drop out.
    std::string rel = normalize_tool_path(config.project_root, candidate);
    std::optional<std::string_view> ext = file_extension(rel);
    if (rel.starts_with(".github/workflows/") && ext && (*ext == "yml" || *ext == "yaml") &&
        platform::is_regular_file(platform::join_path(config.project_root, rel))) {
      files.push_back(std::move(rel));
    }
  }
  return files;
}

std::expected<std::vector<ActionlintRecord>, std::string> parse_actionlint_json(
    std::string_view out) {
  std::string_view text = platform::trim_unicode(out);
  std::vector<ActionlintRecord> records;
  // Empty or blank output means no findings, and a JSON value that is not an array also gives
  // none. Only unparseable JSON is an error.
  if (text.empty()) return records;
  auto doc = platform::json::parse(text);
  if (!doc) return std::unexpected(fmt::format("actionlint JSON parse error: {}", doc.error()));
  if (!doc->is_array()) return records;
  for (const Json& item : *doc) {
    if (!item.is_object()) continue;
    const std::string* file = first_string(item, {"filepath", "Filepath", "file", "path"});
    const std::string* message = first_string(item, {"message", "Message"});
    // Items without a file or message are skipped, and a missing kind becomes "issue".
    if (file == nullptr || file->empty() || message == nullptr || message->empty()) continue;
    const std::string* kind = first_string(item, {"kind", "Kind"});
    records.push_back(ActionlintRecord{*file, first_position(item, {"line", "Line"}),
                                       first_position(item, {"column", "Column"}),
                                       kind ? *kind : "issue", *message});
  }
  return records;
}

std::vector<ActionlintRecord> parse_actionlint_text(std::string_view text) {
  // Terminal colour sequences are removed first, so coloured output still matches.
  static const RE2 kColour("\x1b\\[[0-9;]*m");
  static const RE2 kFinding(R"(^(.+?):(\d+):(\d+):\s+(.*?)(?:\s+\[([A-Za-z0-9_-]+)\])?$)");
  std::string plain(text);
  RE2::GlobalReplace(&plain, kColour, "");
  std::vector<ActionlintRecord> records;
  std::string_view rest = plain;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = platform::trim_unicode(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    std::string file, line_no, column, message, kind;
    if (!RE2::FullMatch(line, kFinding, &file, &line_no, &column, &message, &kind)) continue;
    // Backslashes become forward slashes, so a Windows path normalizes like the others.
    std::replace(file.begin(), file.end(), '\\', '/');
    records.push_back(ActionlintRecord{std::move(file), position_or_one(line_no),
                                       position_or_one(column), kind.empty() ? "issue" : kind,
                                       std::move(message)});
  }
  return records;
}

std::string actionlint_kind_slug(std::string_view kind) {
  std::string slug;
  for (char c : kind) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Example: "Syntax Check" becomes "syntax-check".
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '_' || c == '-') {
      slug += c;
    } else if (u >= 'A' && u <= 'Z') {
      slug += static_cast<char>(u - 'A' + 'a');
    } else if (u < 0x80 || u >= 0xC0) {  // one "-" per character: skip UTF-8 continuation bytes
      if (!slug.ends_with('-')) slug += '-';
    }
  }
  // Leading and trailing dashes are trimmed. A kind with no letters or digits, such as "  ",
  // becomes "issue".
  size_t first = slug.find_first_not_of('-');
  if (first == std::string::npos) return "issue";
  return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

Violation actionlint_violation(const std::string& project_root, const ActionlintRecord& record) {
  Violation v;
  v.id = "actionlint-" + actionlint_kind_slug(record.kind);
  v.severity = "high";
  v.category = "workflow";
  v.file = normalize_tool_path(project_root, record.file);
  v.line = record.line;
  v.full_line = source_line(project_root, v.file, v.line);
  v.text = excerpt(record.message, kTextExcerpt);
  v.resolution = kResolution;
  v.engine = "checker:actionlint";
  return v;
}

Availability detect_actionlint(const LoadedConfig& config, const CheckerTable& table) {
  return program_availability(config.project_root, table, "actionlint", "-version");
}

CheckerOutput run_actionlint(const LoadedConfig& config, const CheckerTable& table,
                             const CheckScope& scope) {
  std::optional<std::string> program =
      find_program(config.project_root, table, "actionlint", "-version");
  // With no program, the output has no violations and one message.
  if (!program) return CheckerOutput{{}, {"no actionlint binary"}};
  std::vector<std::string> files = workflow_files(config, scope);
  // With no workflow files, actionlint is not run at all.
  if (files.empty()) return {};
  auto to_output = [&](const std::vector<ActionlintRecord>& records) {
    CheckerOutput output;
    for (const ActionlintRecord& record : records) {
      output.violations.push_back(actionlint_violation(config.project_root, record));
    }
    return output;
  };

  std::vector<std::string> argv = {*program, "-format", "{{json .}}"};
  argv.insert(argv.end(), files.begin(), files.end());
  ToolRun json_run = run_tool(config.project_root, argv, table_time_limit(table));
  std::string first_error;
  // checked accepts exit codes 0 and 1 only, so a crash or usage error falls through to the
  // plain-text attempt.
  if (checked(json_run)) {
    auto records = parse_actionlint_json(json_run.out);
    if (records) return to_output(*records);
    // Output that does not parse as JSON also leads to the plain-text run, and its error is kept
    // in case that run fails too.
    first_error = records.error();
  } else {
    first_error = failure(json_run);
    // A program that outran its time limit would only do so again.
    if (json_run.timed_out) return CheckerOutput{{}, {first_error}};
  }

  // Once per run, the plain output of an actionlint that cannot print JSON.
  argv = {*program};
  argv.insert(argv.end(), files.begin(), files.end());
  ToolRun text_run = run_tool(config.project_root, argv, table_time_limit(table));
  if (checked(text_run)) {
    // Findings may appear on either stream, so both are parsed together.
    return to_output(parse_actionlint_text(fmt::format("{}\n{}", text_run.out, text_run.err)));
  }
  // When neither run checked the files, both failures are reported.
  return CheckerOutput{{}, {first_error, failure(text_run)}};
}

}  // namespace tarnwick
