/*
 * Checks that load_config turns a configuration's pack choices into the rule list, AST rule
 * directories, disabled AST ids, UX AST ids and their severities. The LoadConfigPacks fixture
 * creates a fresh temporary project with a .tarnwick/ast directory before each test and removes it
 * afterwards. Its load helper writes config.toml there before loading it. Cases cover a full mix
 * of packs, an empty choice, and errors from an unreadable project pack and an unknown stack pack.
 */
#include <gtest/gtest.h>

#include "core/config/load_config.h"
#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/rules/engine_root.h"

namespace tarnwick {
namespace {

// Loading a configuration file fills the rule fields from its pack choices.
class LoadConfigPacks : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::make_temp_dir("load-packs-test");
    ASSERT_TRUE(dir) << dir.error();
    // Canonicalised so the paths the loader builds compare equal to dir_. If that fails, the raw
    // path is used.
    dir_ = platform::canonical_path(*dir).value_or(*dir);
    // Exists because astRules = "./ast" in the first test resolves here.
    ASSERT_TRUE(platform::make_dirs(dir_ + "/.tarnwick/ast"));
  }
  void TearDown() override { platform::remove_tree(dir_); }

  // An ASSERT failure inside this helper returns only from the helper, and the calling test
  // continues.
  void write(const std::string& rel, std::string_view content) {
    ASSERT_TRUE(platform::write_file_atomic(dir_ + "/" + rel, content));
  }
  std::expected<LoadedConfig, std::string> load(std::string_view toml) {
    write(".tarnwick/config.toml", toml);
    return load_config(dir_ + "/.tarnwick/config.toml");
  }

  std::string dir_;
};

TEST_F(LoadConfigPacks, ProjectRuleReplacesTheBuiltInOneAtItsPosition) {
  write(".tarnwick/team.json", R"({"team": [
      {"id": "team-marker", "severity": "medium", "pattern": "XXX", "resolution": "Remove it."},
      {"id": "as-any-cast", "severity": "critical", "pattern": "as any", "resolution": "No."}]})");
  auto config = load(R"(
baseline = ["no-stubs", "as-any", "no-stubs"]
stack = ["debug"]
rules = ["team.json"]
astRules = "./ast"
astDisable = ["ux-img-no-alt"]
[ux]
a11y = true
taste = "advisory"
)");
  ASSERT_TRUE(config) << config.error();
  std::vector<std::string> ids;
  for (const Pattern& p : config->rules) ids.push_back(p.id);
  // Baseline packs come in listed order, with the repeated no-stubs taken once, followed by stack,
  // project and ux rules. The project's as-any-cast replaces the built-in one at the built-in's
  // position, second, and takes the project's severity and resolution.
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "no-stubs-placeholder", "as-any-cast", "explicit-any-annotation",
                     "array-any-generic", "promise-any-generic", "record-string-any-generic",
                     "console-log-debug", "team-marker", "ux-positive-tabindex", "ux-emoji-in-ui",
                     "ux-trusted-by-cliche", "ux-lorem-ipsum", "ux-robotic-microcopy",
                     "ux-heavy-drop-shadow", "ux-linear-easing", "ux-long-motion"}));
  EXPECT_EQ(config->rules[1].severity, "critical");
  EXPECT_EQ(config->rules[1].resolution, "No.");
  EXPECT_EQ(config->rules.back().severity, "medium");

  const std::string root = engine_root();
  // The project's astRules is resolved against the configuration's own directory and lies between
  // the built-in baseline and ux directories.
  EXPECT_EQ(config->ast_rule_dirs,
            (std::vector<std::string>{platform::join_path(root, "rules/baseline/ast"),
                                      dir_ + "/.tarnwick/ast",
                                      platform::join_path(root, "rules/ux/ast")}));
  EXPECT_EQ(config->disabled_ast_ids, (std::set<std::string>{"ux-img-no-alt"}));
  EXPECT_EQ(config->ux_ast_ids.size(), 8u);
  EXPECT_EQ(config->ux_ast_severities.size(), 4u);
  EXPECT_EQ(config->ux_ast_severities.at("ux-div-onclick"), "high");
}

TEST_F(LoadConfigPacks, NoPacksChosenMeansNoRules) {
  auto config = load("roots = [\"src\"]\n");
  ASSERT_TRUE(config) << config.error();
  EXPECT_TRUE(config->rules.empty());
  // Even with no packs chosen, one AST rule directory remains.
  EXPECT_EQ(config->ast_rule_dirs.size(), 1u);
  EXPECT_TRUE(config->ux_ast_severities.empty());
}

TEST_F(LoadConfigPacks, ResolutionFailureIsTheLoadError) {
  auto config = load("rules = [\"../missing.json\"]\n");
  ASSERT_FALSE(config);
  // The relative pack path is joined to the configuration directory without normalising "..", and
  // the OS error text ends the message.
  EXPECT_EQ(config.error(), "tarnwick: cannot read project rule pack \"" + dir_ +
                                "/.tarnwick/../missing.json\": No such file or directory");
  // Text configurations resolve project packs against ".".
  auto from_text = load_config_from_text("stack = [\"debug\", \"gcp\"]\n");
  ASSERT_FALSE(from_text);
  // The message lists the known stack packs.
  EXPECT_EQ(from_text.error(), "tarnwick: unknown stack pack \"gcp\" (known: cloudflare, debug)");
}

}  // namespace
}  // namespace tarnwick
