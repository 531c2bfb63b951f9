// The built-in rules against the recall set of bench/precision: agent-style slop whose lines carry
// the findings expected of them ("expect: <rule-id> ..."), and clean look-alikes that must stay
// silent. Keeps a rule change from losing what the set measures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "core/rules/builtin_packs.h"
#include "core/scan/regex_stage.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const fs::path kRecall = fs::path(TARNWICK_SOURCE_DIR) / "bench/precision/recall";

using Finding = std::tuple<std::string, uint32_t, std::string>;  // file, line, rule

std::vector<Pattern> every_builtin_rule() {
  auto packs = read_builtin_packs();
  EXPECT_TRUE(packs) << packs.error();
  std::vector<Pattern> rules;
  for (const auto* doc : {&packs->baseline, &packs->stack}) {
    for (const auto& [name, pack] : *doc) rules.insert(rules.end(), pack.begin(), pack.end());
  }
  for (const auto& [name, module] : packs->ux) {
    rules.insert(rules.end(), module.regex.begin(), module.regex.end());
  }
  return rules;
}

std::vector<std::string> files_under(const fs::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) paths.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::set<Finding> expected_in(const fs::path& root) {
  static const std::regex marker(R"(expect:\s*([a-z0-9 -]+?)\s*(?:\*/\s*\})?\s*$)");
  std::set<Finding> expected;
  for (const std::string& path : files_under(root)) {
    std::ifstream in(root / path);
    std::string text;
    for (uint32_t n = 1; std::getline(in, text); ++n) {
      std::smatch m;
      if (!std::regex_search(text, m, marker)) continue;
      std::istringstream ids(m[1].str());
      for (std::string id; ids >> id;) expected.emplace(path, n, id);
    }
  }
  return expected;
}

std::set<Finding> found_in(const fs::path& root, const std::vector<Pattern>& rules) {
  std::set<Finding> found;
  auto result = run_regex_stage(rules, ScopeKind::repo, root.string(), files_under(root));
  for (const Violation& v : result.violations) found.emplace(v.file, v.line, v.id);
  return found;
}

TEST(RecallSet, SlopIsFoundAndLookAlikesStaySilent) {
  const std::vector<Pattern> rules = every_builtin_rule();
  const std::set<Finding> expected = expected_in(kRecall / "slop");
  ASSERT_GT(expected.size(), 50u);
  const std::set<Finding> found = found_in(kRecall / "slop", rules);

  // What the rules do not claim to catch: `: Record<string, any>` and `: Promise<any>` are the
  // generic rules' findings, not explicit-any-annotation's.
  const std::set<Finding> known_misses = {
      {"packages/api/src/orders.ts", 35, "explicit-any-annotation"},
      {"packages/api/src/orders.ts", 36, "explicit-any-annotation"},
  };
  for (const Finding& f : expected) {
    if (known_misses.contains(f)) continue;
    EXPECT_TRUE(found.contains(f))
        << std::get<0>(f) << ":" << std::get<1>(f) << " " << std::get<2>(f);
  }
  // The one finding no marker asks for: a Workers-only rule on a process.env read.
  std::set<Finding> unasked;
  for (const Finding& f : found) {
    if (!expected.contains(f)) unasked.insert(f);
  }
  EXPECT_EQ(unasked, (std::set<Finding>{{"packages/api/src/orders.ts", 40, "process-env-access"}}));

  EXPECT_EQ(found_in(kRecall / "clean", rules), std::set<Finding>{});
}

}  // namespace
}  // namespace tarnwick
