/*
 * Enforces the twice-found rule over the defect log. harvest_check reads defects.jsonl line by
 * line through parse_defect_line and groups distinct finding keys per class. For each class with
 * two or more keys it then asks whether a rule file and both fixtures exist. The LoadedConfig
 * overload only supplies the configuration directory and the rule directories.
 */
#include "core/defects/harvest.h"

#include <fmt/format.h>

#include <map>
#include <set>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

// Nothing but Unicode white space.
bool is_blank(std::string_view line) {
  // A line that is not valid UTF-8 is not blank, so it reaches parse_defect_line and fails with
  // its line number.
  if (!platform::is_valid_utf8(line)) return false;
  return platform::trim_unicode(line).empty();
}

bool has_rule_file(const std::string& class_name, const std::vector<std::string>& ast_rule_dirs) {
  // Any one directory holding the file is enough; with no rule directories a class is never
  // covered.
  for (const std::string& dir : ast_rule_dirs) {
    if (platform::is_regular_file(platform::join_path(dir, class_name + ".yml"))) return true;
  }
  return false;
}

// "fixtures/{class}.{kind}.ts", else ".tsx", as a regular file (symbolic links followed).
bool has_fixture(const std::string& fixtures, const std::string& class_name,
                 std::string_view kind) {
  for (std::string_view ext : {"ts", "tsx"}) {
    std::string name = fmt::format("{}.{}.{}", class_name, kind, ext);
    if (platform::is_regular_file(platform::join_path(fixtures, name))) return true;
  }
  return false;
}

}  // namespace

std::string finding_key(const DefectRecord& record) {
  if (record.fingerprint) return *record.fingerprint;
  return fmt::format("{}:{}", record.file, record.line);
}

std::expected<std::vector<std::string>, std::string> harvest_check(
    const std::string& config_dir, const std::vector<std::string>& ast_rule_dirs) {
  const std::string path = defects_log_path(config_dir);
  if (!platform::exists(path)) return std::vector<std::string>{};
  auto text = platform::read_file(path);
  if (!text) return std::unexpected(fmt::format("read {}: {}", path, text.error()));

  // Class -> distinct finding keys; std::map keeps the classes in byte order.
  std::map<std::string, std::set<std::string>> findings;
  std::string_view rest = *text;
  // Blank lines are counted too, so the number in an error matches the line in the file; a final
  // line feed leaves rest empty and ends the loop without an extra empty line.
  for (size_t number = 1; !rest.empty(); ++number) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    // Accepts CRLF line ends.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (is_blank(line)) continue;
    auto record = parse_defect_line(line);
    if (!record)
      return std::unexpected(fmt::format("defects.jsonl:{}: {}", number, record.error()));
    // The set drops repeated keys: two records of a.ts:3 with no fingerprint count once, while
    // a.ts:3 and a.ts:4 count twice.
    findings[record->class_name].insert(finding_key(*record));
  }

  const std::string fixtures = platform::join_path(config_dir, "fixtures");
  std::vector<std::string> required;
  for (const auto& [class_name, keys] : findings) {
    if (keys.size() < 2) continue;
    bool covered = has_rule_file(class_name, ast_rule_dirs) &&
                   has_fixture(fixtures, class_name, "invalid") &&
                   has_fixture(fixtures, class_name, "valid");
    if (!covered) required.push_back(class_name);
  }
  return required;
}

std::expected<std::vector<std::string>, std::string> harvest_check(const LoadedConfig& config) {
  return harvest_check(config.config_dir, config.ast_rule_dirs);
}

std::string rule_required_line(std::string_view class_name) {
  return fmt::format("RULE_REQUIRED: {} found twice; add AST rule plus valid/invalid fixtures",
                     class_name);
}

}  // namespace tarnwick
