// The fast regex stage (threads, literal prefilters, combined globs) against the plain algorithm
// on a generated tree, with every built-in regex rule active.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "core/rules/embedded_packs.h"
#include "core/scan/enumerate.h"
#include "core/scan/regex_stage.h"
#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

// Reads a rule from a pack's JSON. id, severity and pattern go through at, which throws when the
// key is missing, while category, resolution and the glob lists default to empty. flags,
// scanTestFiles, minFiles and matchIn are assigned only when present, so Pattern's own defaults
// stand otherwise.
Pattern pattern_of(const nlohmann::json& j) {
  Pattern p;
  p.id = j.at("id").get<std::string>();
  p.severity = j.at("severity").get<std::string>();
  p.category = j.value("category", "");
  p.pattern = j.at("pattern").get<std::string>();
  if (j.contains("flags")) p.flags = j["flags"].get<std::string>();
  p.resolution = j.value("resolution", "");
  p.include_globs = j.value("includeGlobs", std::vector<std::string>{});
  p.exclude_globs = j.value("excludeGlobs", std::vector<std::string>{});
  if (j.contains("scanTestFiles")) p.scan_test_files = j["scanTestFiles"].get<bool>();
  if (j.contains("minFiles")) p.min_files = j["minFiles"].get<uint32_t>();
  if (j.contains("matchIn")) p.match_in = j["matchIn"].get<std::string>();
  return p;
}

// Every regex rule of the built-in documents, and the texts known to hit or nearly hit them.
void builtin_rules(std::vector<Pattern>& rules, std::vector<std::string>& snippets) {
  // Rules are collected in pack order, and each rule's canary and negativeCanary strings join the
  // snippets the generated files are built from.
  auto take = [&](const nlohmann::json& j) {
    rules.push_back(pattern_of(j));
    if (j.contains("canary")) snippets.push_back(j["canary"].get<std::string>());
    for (const auto& n : j.value("negativeCanary", std::vector<std::string>{})) {
      snippets.push_back(n);
    }
  };
  // Every embedded pack is parsed as JSON. A top-level array is taken as a list of rules, an
  // object only through its "regex" member, and other members are not read as rules.
  for (const auto& pack : embedded_packs()) {
    auto doc = nlohmann::json::parse(pack.text);
    for (const auto& [name, value] : doc.items()) {
      if (value.is_array()) {
        for (const auto& r : value) take(r);
      } else if (value.is_object() && value.contains("regex")) {
        for (const auto& r : value["regex"]) take(r);
      }
    }
  }
}

TEST(RegexStageIdentity, FastStageEqualsPlainOnAGeneratedTree) {
  std::vector<Pattern> rules;
  std::vector<std::string> snippets;
  builtin_rules(rules, snippets);
  // More than 30 rules guards against the packs yielding almost nothing, which would let the two
  // stages agree trivially.
  ASSERT_GT(rules.size(), 30u);
  // A rule needing several files, to exercise the file count.
  Pattern spread = rules.front();
  spread.id = "spread";
  // With min_files 5 this rule reports only when its hits span at least five distinct files, so
  // both stages must count files the same way.
  spread.min_files = 5;
  rules.push_back(spread);
  // These add non-ASCII text, an empty and a whitespace-only line, a lone brace and upper-case SQL
  // to what the canaries give.
  snippets.insert(snippets.end(),
                  {"const a = 1;", "  // TODO: later", "\xF0\x9F\x9A\x80 launch", "caf\xC3\xA9",
                   "\xE2\x84\xAA"
                   "elvin",
                   "// HAC\xE2\x84\xAA: later", "\t\treturn x as any;", "", "   ", "}",
                   "SELECT COUNT(*) FROM t FOR UPDATE"});

  testing::TempProject p;
  // The fixed seed makes the generated tree the same on every run.
  std::mt19937 rng(424242);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  // The directories include fixtures and tests, and the names include test, spec, stories and
  // config files and an upper-case name, so globs, test-file handling and the byte order of paths
  // all come into play.
  const std::vector<std::string> dirs = {"src",         "src/app",    "src/fixtures", "src/tests/x",
                                         "src/scripts", "src/tokens", "src/ui/deep"};
  const std::vector<std::string> names = {"a.ts",      "b.tsx",         "c.test.ts",
                                          "d.spec.ts", "e.stories.tsx", "f.config.ts",
                                          "G.ts",      "h.test.tsx"};
  for (int f = 0; f < 240; ++f) {
    std::string path =
        dirs[pick(dirs.size())] + "/" + std::to_string(f) + names[pick(names.size())];
    std::string text;
    size_t lines = pick(60);
    // About one file in four uses CRLF endings, so its lines carry a trailing carriage return.
    const char* eol = pick(4) == 0 ? "\r\n" : "\n";
    for (size_t l = 0; l < lines; ++l) {
      text += snippets[pick(snippets.size())];
      // About a third of the lines join two snippets, so one line can hold more than one hit.
      if (pick(3) == 0) text += " " + snippets[pick(snippets.size())];
      text += eol;
    }
    if (pick(5) == 0) text += snippets[pick(snippets.size())];  // no final line feed
    if (pick(40) == 0) text += "\xFF";                          // not UTF-8
    p.write(path, text);
  }

  // Enumerating the whole repository decides which paths reach the stages; more than 200 of the
  // 240 must come back.
  std::vector<std::string> paths =
      enumerate(Scope{ScopeKind::repo, ""}, enumeration_inputs(p.config()));
  ASSERT_GT(paths.size(), 200u);
  // Neither stage may report or count this path twice.
  paths.push_back(paths[3]);  // a path listed twice
  // RegexStageOptions{4} runs the fast stage on four threads.
  auto fast_result = run_regex_stage(rules, ScopeKind::repo, p.path(), paths, RegexStageOptions{4});
  auto plain_result = run_regex_stage_plain(rules, ScopeKind::repo, p.path(), paths);
  EXPECT_EQ(fast_result.messages, plain_result.messages);
  // Some messages are expected, such as those for files ending in the invalid byte.
  EXPECT_FALSE(plain_result.messages.empty());
  const auto& fast = fast_result.violations;
  const auto& plain = plain_result.violations;
  EXPECT_GT(plain.size(), 500u);
  // Sizes are checked before the loop so that indexing both vectors stays in range; a mismatch
  // names the finding's rule, file and line.
  ASSERT_EQ(fast.size(), plain.size());
  for (size_t i = 0; i < fast.size(); ++i) {
    ASSERT_EQ(fast[i], plain[i]) << "finding " << i << ": " << plain[i].id << " " << plain[i].file
                                 << ":" << plain[i].line;
  }
  // The same on one thread.
  EXPECT_EQ(run_regex_stage(rules, ScopeKind::repo, p.path(), paths, RegexStageOptions{1}),
            plain_result);
  // The same when every hit line over 8 bytes waits in a temporary file until it is read back.
  EXPECT_EQ(
      run_regex_stage(rules, ScopeKind::repo, p.path(), paths, RegexStageOptions{2, nullptr, 8}),
      plain_result);
}

}  // namespace
}  // namespace tarnwick
