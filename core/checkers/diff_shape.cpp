/*
 * Flags a staged change that touches too many areas of the source roots. Each staged path that is
 * not a .test.ts or .test.tsx file is mapped to an area. The distinct areas are collected in a
 * sorted set, and one finding results when their count exceeds the limit.
 */
#include <fmt/format.h>
#include <re2/re2.h>

#include <set>

#include "core/checkers/checker.h"

namespace tarnwick {

namespace {

// Used when the table has no usable maxDirs; a negative or fractional value also falls back here.
constexpr uint64_t kDefaultMaxDirs = 5;
// Caps how many areas the resolution names; the message still gives the full count.
constexpr size_t kListedAreas = 8;

bool is_test_file(const std::string& path) {
  static const RE2 kTestFile(R"(\.test\.(ts|tsx)$)");
  return RE2::PartialMatch(path, kTestFile);
}

// The area of `path` under the first root that holds it: "{root}/{first directory}", or
// "{root}/(root)" for a file directly inside the root.
std::optional<std::string> area_of(const std::string& path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (path == root) return root + "/(root)";
    // The trailing slash keeps look-alike roots apart: with the root "src", "src/api/x.ts" gives
    // "src/api", "src/main.ts" gives "src/(root)", and "srcx/a.ts" matches no root.
    if (!path.starts_with(root + "/")) continue;
    std::string_view rest = std::string_view(path).substr(root.size() + 1);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return root + "/(root)";
    return fmt::format("{}/{}", root, rest.substr(0, slash));
  }
  return std::nullopt;
}

}  // namespace

CheckerOutput diff_shape_output(const std::vector<std::string>& root_texts,
                                const std::vector<std::string>& staged, uint64_t max_dirs) {
  std::set<std::string> areas;  // byte order
  for (const std::string& path : staged) {
    if (is_test_file(path)) continue;
    if (std::optional<std::string> area = area_of(path, root_texts)) areas.insert(*area);
  }
  CheckerOutput output;
  if (areas.size() <= max_dirs) return output;
  std::vector<std::string> listed(areas.begin(), areas.end());
  if (listed.size() > kListedAreas) listed.resize(kListedAreas);
  Violation v;
  v.id = "diff-shape-mixed-concerns";
  v.severity = "high";
  v.category = "hygiene";
  // The finding is placed on the first staged path, which may itself be a test file or lie outside
  // the roots.
  v.file = staged.empty() ? "" : staged.front();
  v.line = 1;
  v.text = excerpt(fmt::format("staged files span {} areas (max {})", areas.size(), max_dirs),
                   kTextExcerpt);
  v.resolution = fmt::format("Split into focused commits. Areas: {}", fmt::join(listed, ", "));
  v.engine = "checker:diff-shape";
  output.violations.push_back(std::move(v));
  return output;
}

Availability detect_diff_shape(const LoadedConfig&, const CheckerTable&) { return {true, {}}; }

CheckerOutput run_diff_shape(const LoadedConfig& config, const CheckerTable& table,
                             const CheckScope& scope) {
  // Only staged runs are judged; every other scope yields no output.
  if (scope.name != "staged") return {};
  return diff_shape_output(config.root_texts, scope.files,
                           table.whole_number("maxDirs").value_or(kDefaultMaxDirs));
}

}  // namespace tarnwick
