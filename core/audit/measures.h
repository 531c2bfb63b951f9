#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audit/git_facts.h"
#include "core/audit/report.h"

// The repository measures of the audit: hotspots, module shape, co-change coupling and knowledge
// concentration, from the git history, the source text and the module graph.
namespace tarnwick {

// One source file of the run, read once and kept for every measure.
struct SourceFile {
  std::string path;  // relative to the project root, "/" separators
  std::string text;
};

struct MeasureInputs {
  std::string project_root;
  uint32_t window_days = 90;
  std::vector<SourceFile> files;
  std::vector<std::string> roots;  // the source roots as written
  GitRunner git;
  // The window's history log, asked for by the first measure that needs it and shared by the
  // others.
  mutable std::optional<std::vector<HistoryCommit>> history = std::nullopt;
};

// Lines that are non-empty after trimming white space.
uint32_t loc(std::string_view text);
// Matches of `\bfunction\b|=>`.
uint32_t function_count(std::string_view text);

// "R/first" for a path below the first root R that contains it, "R/(root)" for a path directly
// inside R, nothing for a path under no root.
std::optional<std::string> area_of(std::string_view path, const std::vector<std::string>& roots);

// The pathspec that selects an area's files: for "R/(root)" the files directly inside R, otherwise
// the area's path taken literally.
std::string area_pathspec(std::string_view area);

// "Hotspots (churn x size)", or the notice "hotspots skipped (no git history)".
void add_hotspots(const MeasureInputs& in, AuditReport& report);

// The module graph as the dependency-cruiser checker reports it (its JSON text), or why there is
// none.
using ModuleGraphSource = std::function<std::expected<std::string, std::string>()>;

// The fan-out and single-consumer lines of a dependency-cruiser JSON result, in module order.
std::vector<std::string> module_graph_lines(std::string_view json_text);

// The shallow-export and barrel lines of one file (empty when neither applies).
std::vector<std::string> file_shape_lines(const SourceFile& file);

// "Module shape" (always present). `graph` is nothing when no depcruise checker is configured.
void add_module_shape(const MeasureInputs& in, const std::optional<ModuleGraphSource>& graph,
                      AuditReport& report);

// "Co-change coupling", or the notice "co-change skipped (no git history)".
void add_co_change(const MeasureInputs& in, AuditReport& report);

// "Knowledge concentration" (always present).
void add_knowledge(const MeasureInputs& in, AuditReport& report);

}  // namespace tarnwick
