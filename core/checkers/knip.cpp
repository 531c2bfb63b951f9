/*
 * Turns knip's JSON reporter output into "knip-<type>" dead-code violations. run_knip runs the
 * project-local knip through run_json_tool, which rejects output that is not valid JSON.
 * parse_knip_output flattens the document into KnipRecords, and knip_violation maps each one to a
 * violation with a resolution chosen by type. detect_knip requires both the local binary and a
 * knip config: a config file in the project root, or a "knip" member in package.json. The scope
 * argument is ignored, so every parsed record becomes a violation.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "core/checkers/checker.h"
#include "core/checkers/js_parsers.h"
#include "core/checkers/report_fields.h"
#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"

namespace tarnwick {

namespace {

using Json = nlohmann::json;

// The kinds of finding read from each issue, in this order.
constexpr std::array<const char*, 6> kIssueTypes = {
    "dependencies", "devDependencies", "unlisted", "exports", "types", "duplicates"};

// Checked in this order at the project root; the first one that exists is enough.
constexpr std::array<std::string_view, 4> kConfigFiles = {"knip.json", "knip.jsonc",
                                                          "knip.config.ts", "knip.config.js"};

// "files" is handled although kIssueTypes omits it, because parse_knip_output builds those records
// separately; unknown types get the generic text.
std::string_view resolution_of(std::string_view type) {
  if (type == "files") return "Delete the unused file (or wire it in if it was meant to be used).";
  if (type == "exports")
    return "Remove the unused export (or its consumer was deleted by mistake).";
  if (type == "types") return "Remove the unused exported type.";
  if (type == "dependencies") return "Uninstall the unused dependency.";
  if (type == "devDependencies") return "Uninstall the unused devDependency.";
  if (type == "unlisted")
    return "Add the dependency to package.json (it is imported but unlisted).";
  if (type == "duplicates") return "Deduplicate the export.";
  return "Fix the knip finding.";
}

// An item's line: a whole number of zero or more, kept modulo 2^32; 1 otherwise.
uint32_t item_line(const Json& item) {
  auto it = item.find("line");
  if (it == item.end() || !it->is_number_unsigned()) return 1;
  // Unlike position_field, a value above UINT32_MAX wraps instead of falling back to 1.
  return static_cast<uint32_t>(it->get<uint64_t>());
}

// A non-object item keeps its JSON dump as the name, so a string item "lodash" becomes
// "\"lodash\"" with quotes; an object without a string "name" dumps the whole object.
KnipRecord issue_record(const char* type, const std::string& file, const Json& item) {
  if (!item.is_object()) return KnipRecord{type, file, item.dump(), 1};
  const std::string* name = string_field(item, "name");
  return KnipRecord{type, file, name ? *name : item.dump(), item_line(item)};
}

// An unreadable or unparsable package.json means no config rather than an error.
bool has_knip_config(const std::string& project_root) {
  for (std::string_view name : kConfigFiles) {
    if (platform::exists(platform::join_path(project_root, name))) return true;
  }
  auto manifest = platform::read_file(platform::join_path(project_root, "package.json"));
  if (!manifest) return false;
  auto doc = platform::json::parse(*manifest);
  return doc && doc->is_object() && doc->contains("knip");
}

}  // namespace

// Records appear in a fixed order: top-level "files" first, then, per issue, its "files" items,
// followed by kIssueTypes in array order.
std::expected<std::vector<KnipRecord>, std::string> parse_knip_output(std::string_view out) {
  auto doc = platform::json::parse(out);
  if (!doc) return std::unexpected(fmt::format("knip JSON parse error: {}", doc.error()));
  std::vector<KnipRecord> records;
  if (!doc->is_object()) return records;
  // Unused files: a top-level list of paths, or (newer knip) `files` items inside the issues.
  std::set<std::string> unused_files;
  auto add_file = [&](const std::string& path) {
    if (unused_files.insert(path).second) records.push_back(KnipRecord{"files", path, path, 1});
  };
  if (auto files = doc->find("files"); files != doc->end() && files->is_array()) {
    for (const Json& f : *files) {
      if (f.is_string()) add_file(f.get<std::string>());
    }
  }
  auto issues = doc->find("issues");
  if (issues == doc->end() || !issues->is_array()) return records;
  for (const Json& issue : *issues) {
    if (!issue.is_object()) continue;
    const std::string* file_field = string_field(issue, "file");
    // An issue without a string "file" attributes its findings to an empty path.
    const std::string file = file_field ? *file_field : "";
    if (auto files = issue.find("files"); files != issue.end() && files->is_array()) {
      for (const Json& f : *files) {
        const std::string* name = f.is_object() ? string_field(f, "name") : nullptr;
        // File items that are not objects, or lack a non-empty string "name", are skipped.
        if (name != nullptr && !name->empty()) add_file(*name);
      }
    }
    for (const char* type : kIssueTypes) {
      auto items = issue.find(type);
      if (items == issue.end() || !items->is_array()) continue;
      // Items of the other kinds are not deduplicated; a repeated item yields repeated records.
      for (const Json& item : *items) records.push_back(issue_record(type, file, item));
    }
  }
  return records;
}

Violation knip_violation(const std::string& project_root, const KnipRecord& record) {
  const bool unused_file = record.type == "files";
  Violation v;
  v.id = "knip-" + record.type;
  v.severity = "high";
  v.category = "dead-code";
  v.file = record.file;
  v.line = record.line;
  // An unused file has no meaningful line to show, so only other types read the source line from
  // disk.
  v.full_line = unused_file ? "" : source_line(project_root, v.file, v.line);
  v.text = excerpt(unused_file ? fmt::format("unused file: {}", record.file)
                               : fmt::format("unused {}: {}", record.type, record.name),
                   kTextExcerpt);
  v.resolution = resolution_of(record.type);
  v.engine = "checker:knip";
  return v;
}

Availability detect_knip(const LoadedConfig& config, const CheckerTable&) {
  if (!local_program(config.project_root, "knip")) return {false, "no local knip binary"};
  if (!has_knip_config(config.project_root)) return {false, "no knip config"};
  return {true, {}};
}

CheckerOutput run_knip(const LoadedConfig& config, const CheckerTable& table, const CheckScope&) {
  std::optional<std::string> program = local_program(config.project_root, "knip");
  if (!program) return {};
  // "--no-exit-code" is passed; run_json_tool fails only on a start failure, a timeout or invalid
  // JSON.
  auto run =
      run_json_tool("knip", config.project_root, {*program, "--reporter", "json", "--no-exit-code"},
                    table_time_limit(table));
  if (!run) return CheckerOutput{{}, {run.error()}};
  auto records = parse_knip_output(run->out);
  if (!records) return CheckerOutput{{}, {records.error()}};
  CheckerOutput output;
  for (const KnipRecord& record : *records) {
    output.violations.push_back(knip_violation(config.project_root, record));
  }
  return output;
}

}  // namespace tarnwick
