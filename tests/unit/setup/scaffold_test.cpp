/*
 * Tests the text init writes: a fresh TOML config that must load back, the empty suppressions
 * file, the depcruise rules text, a JSON list of agent convention files found in a directory tree,
 * and the closing summary. sample_layout is the shared input for the config and summary tests.
 */
#include "core/setup/scaffold.h"

#include <gtest/gtest.h>

#include "core/config/load_config.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

using testing::TempDir;

// Each checker maps to an options object, true (enabled with no options) or false (disabled).
ProjectLayout sample_layout() {
  return ProjectLayout{
      .roots = {"apps/web/src", "src"},
      .exts = {".ts", ".vue"},
      .skip_dirs = {"node_modules", "dist", "tests", ".worktrees", "build"},
      .checkers = {{"diff-shape", CheckerOptions{{"maxDirs", 5}}},
                   {"jscpd", CheckerOptions{{"minTokens", 50}}},
                   {"knip", true},
                   {"off", false}},
  };
}

TEST(FreshConfigText, ExactTextThatLoads) {
  ProjectLayout layout = sample_layout();
  // A root with a quote and a backslash checks string escaping, which must come out as
  // we\"ird\\dir.
  layout.roots.push_back(R"(we"ird\dir)");
  const std::string text = fresh_config_text(layout);
  // The disabled "off" checker gets no table, and a true checker gets an empty table header.
  EXPECT_EQ(text,
            "roots = [\"apps/web/src\", \"src\", \"we\\\"ird\\\\dir\"]\n"
            "exts = [\".ts\", \".vue\"]\n"
            "skipDirs = [\"node_modules\", \"dist\", \"tests\", \".worktrees\", \"build\"]\n"
            "baseline = [\"no-stubs\", \"ts-suppress\", \"as-any\"]\n"
            "rules = []\n"
            "astRules = \"./rules/ast\"\n"
            "astDisable = []\n"
            "suppressions = \"./suppressions.json\"\n"
            "fixtures = \"./fixtures\"\n"
            "\n[checkers.diff-shape]\nmaxDirs = 5\n"
            "\n[checkers.jscpd]\nminTokens = 50\n"
            "\n[checkers.knip]\n"
            "\n[gate]\n"
            "file = [\"critical\", \"high\"]\n"
            "staged = [\"critical\", \"high\"]\n");
  // The written text must parse back with load_config_from_text.
  std::expected<LoadedConfig, std::string> loaded = load_config_from_text(text);
  ASSERT_TRUE(loaded) << loaded.error();
}

TEST(SuppressionsAndDepcruise, ExactTexts) {
  // Keys are sorted, so "entries" comes before "version".
  EXPECT_EQ(empty_suppressions_text(), "{\n  \"entries\": [],\n  \"version\": 1\n}\n");
  EXPECT_NE(kDepcruiseRules.find("pathNot: ['\\\\.d\\\\.ts$']"), std::string_view::npos);
  // The rules text is pinned to exactly eight newlines.
  EXPECT_EQ(std::count(kDepcruiseRules.begin(), kDepcruiseRules.end(), '\n'), 8);
}

TEST(ConventionSources, ListsEveryMemberInOrder) {
  TempDir dir;
  dir.write(".claude/agents/reviewer.md", "");
  dir.write(".claude/agents/team/lead.md", "");
  dir.write(".claude/commands/ship.md", "");
  dir.write("CLAUDE.md", "");
  dir.write("a/b/c/CLAUDE.md", "");
  dir.write("a/b/c/d/CLAUDE.md", "");         // four levels down: not listed
  dir.write("node_modules/x/CLAUDE.md", "");  // never entered
  dir.write(".clinerules", "");
  dir.write(".cursorrules", "");
  dir.write("AGENTS.md", "");
  // Keys are sorted, and editor_rules lists .cursorrules before .clinerules even though
  // .clinerules was written first.
  EXPECT_EQ(convention_sources_text(dir.path()),
            R"({
  "agents": [
    ".claude/agents/reviewer.md",
    ".claude/agents/team/lead.md"
  ],
  "claude_md": [
    "CLAUDE.md",
    "a/b/c/CLAUDE.md"
  ],
  "commands": [
    ".claude/commands/ship.md"
  ],
  "editor_rules": [
    ".cursorrules",
    ".clinerules"
  ],
  "generated_hint": "inputs an agent should read to derive project-specific rule candidates",
  "knowledge_docs": [
    "AGENTS.md"
  ],
  "skills": [],
  "version": 1
}
)");
}

TEST(SummaryText, ListsAndNextSteps) {
  InitSummary summary{.layout = sample_layout(),
                      .settings_status = "not written (global hooks enforce)",
                      .hook_status = "created",
                      .agent_hooks = {{"codex", "merged"}}};
  const std::string text = summary_text(summary);
  // Only the part before NEXT STEPS is compared exactly. Lists print as compact JSON, and the
  // disabled "off" checker is still listed by name.
  EXPECT_EQ(text.substr(0, text.find("\nNEXT STEPS:\n")),
            "\n--- tarnwick init summary ---\n"
            "roots:     [\"apps/web/src\",\"src\"]\n"
            "exts:      [\".ts\",\".vue\"]\n"
            "skipDirs:  [\"node_modules\",\"dist\",\"tests\",\".worktrees\",\"build\"]\n"
            "settings:  .claude/settings.json — not written (global hooks enforce)\n"
            "checkers:  [\"diff-shape\",\"jscpd\",\"knip\",\"off\"]\n"
            "pre-commit hook: created\n"
            "agent hooks:     codex — merged\n");
  EXPECT_TRUE(text.ends_with(
      "  5. Run: tarnwick baseline --config .tarnwick/config.toml (absorb pre-existing "
      "violations)\n"));
  // With no agent results, the summary prints a fallback line instead.
  summary.agent_hooks.clear();
  EXPECT_NE(summary_text(summary).find("agent hooks:     no agent CLIs detected\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tarnwick
