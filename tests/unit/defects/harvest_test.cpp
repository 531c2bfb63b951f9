/*
 * Tests harvest_check. It reads the defects log and returns the classes found at two or more
 * distinct findings that are not yet covered by a rule file plus valid and invalid fixtures. The
 * fixture builds a temporary tree with two rule directories and a fixtures directory under the
 * config directory. record goes through append_defect, so the log holds real writer output, while
 * write_log writes raw text for the parse-error cases. Results come back in byte order. One bad
 * line stops the whole check with an error naming defects.jsonl and the line number.
 */
#include "core/defects/harvest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/platform/files.h"

namespace tarnwick {
namespace {

using Classes = std::vector<std::string>;

class Harvest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::make_temp_dir("tarnwick-harvest-");
    ASSERT_TRUE(dir) << dir.error();
    root_ = *dir;
    config_dir_ = root_ + "/.tarnwick";
    // One rule directory lies outside the config directory and one inside it, to show that a rule
    // file in either counts.
    rule_dirs_ = {root_ + "/engine/rules/baseline/ast", root_ + "/.tarnwick/ast"};
    for (const std::string& d : rule_dirs_) ASSERT_TRUE(platform::make_dirs(d));
    ASSERT_TRUE(platform::make_dirs(config_dir_ + "/fixtures"));
  }
  void TearDown() override { platform::remove_tree(root_); }

  void record(std::string class_name, std::string file, uint32_t line,
              std::optional<std::string> fingerprint = std::nullopt) {
    ASSERT_TRUE(append_defect(config_dir_, {.class_name = std::move(class_name),
                                            .file = std::move(file),
                                            .line = line,
                                            .source = "review",
                                            .fingerprint = std::move(fingerprint)}));
  }
  void touch(const std::string& path) { ASSERT_TRUE(platform::write_file_atomic(path, "x\n")); }
  void write_log(std::string_view text) {
    ASSERT_TRUE(platform::write_file_atomic(defects_log_path(config_dir_), text));
  }
  std::expected<Classes, std::string> check() const {
    return harvest_check(config_dir_, rule_dirs_);
  }

  std::string root_;
  std::string config_dir_;
  std::vector<std::string> rule_dirs_;
};

TEST_F(Harvest, MissingLogIsClean) { EXPECT_EQ(check(), Classes{}); }

// Recording the same file:line twice is one finding, so the class is not flagged. A second
// distinct line makes two findings and flags it.
TEST_F(Harvest, SameFindingTwiceCountsOnce) {
  record("no-any", "a.ts", 3);
  record("no-any", "a.ts", 3);
  EXPECT_EQ(check(), Classes{});
  record("no-any", "a.ts", 4);
  EXPECT_EQ(check(), Classes{"no-any"});
  // The message printed for each flagged class.
  EXPECT_EQ(rule_required_line("no-any"),
            "RULE_REQUIRED: no-any found twice; add AST rule plus valid/invalid fixtures");
}

// When a fingerprint is present it is the finding key. "same-fp" at two lines is one finding,
// "two-fps" at one place is two, and "fp-and-place" counts two because the fingerprint key differs
// from its "file:line" key.
TEST_F(Harvest, FingerprintIsTheFindingKeyWhenPresent) {
  record("same-fp", "a.ts", 1, "fp");
  record("same-fp", "a.ts", 2, "fp");
  record("two-fps", "a.ts", 1, "fp1");
  record("two-fps", "a.ts", 1, "fp2");
  record("fp-and-place", "a.ts", 1, "fp");
  record("fp-and-place", "a.ts", 1);
  EXPECT_EQ(check(), (Classes{"fp-and-place", "two-fps"}));
  EXPECT_EQ(finding_key({.class_name = "c", .file = "d/a.ts", .line = 12, .source = "s"}),
            "d/a.ts:12");
}

// Coverage needs a file named <class>.yml in any rule directory, plus <class>.valid.* and
// <class>.invalid.* files in config/fixtures. The shown cases use the .ts and .tsx extensions.
TEST_F(Harvest, CoveredByRuleFileAndBothFixtures) {
  record("no-any", "a.ts", 1);
  record("no-any", "b.ts", 1);
  const std::string fixtures = config_dir_ + "/fixtures/";
  touch(rule_dirs_[1] + "/no-any.yml");  // any rule directory will do
  touch(fixtures + "no-any.valid.ts");
  EXPECT_EQ(check(), Classes{"no-any"});
  // A directory by the fixture's name does not count; a symbolic link to a file does.
  ASSERT_TRUE(platform::make_dirs(fixtures + "no-any.invalid.ts"));
  EXPECT_EQ(check(), Classes{"no-any"});
  touch(root_ + "/elsewhere.tsx");
  ASSERT_EQ(
      ::symlink((root_ + "/elsewhere.tsx").c_str(), (fixtures + "no-any.invalid.tsx").c_str()), 0);
  // With the rule file and both fixtures present, the class drops out, even though the invalid
  // fixture is reached through a link.
  EXPECT_EQ(check(), Classes{});

  // Without the rule file the fixtures alone are not enough.
  ::unlink((rule_dirs_[1] + "/no-any.yml").c_str());
  EXPECT_EQ(check(), Classes{"no-any"});
  // A directory named like the rule file does not count, even with both fixtures present.
  ASSERT_TRUE(platform::make_dirs(rule_dirs_[0] + "/no-any.yml"));
  EXPECT_EQ(check(), Classes{"no-any"});
  touch(rule_dirs_[1] + "/no-any.yml");
  EXPECT_EQ(check(), Classes{});
}

// Byte order puts '-' before digits before letters, and "a-b" before "ab". A class seen only once
// is never flagged.
TEST_F(Harvest, FlaggedClassesInByteOrder) {
  for (const char* c : {"ab", "a-b", "zeta", "9lives", "-x-"}) {
    record(c, "a.ts", 1);
    record(c, "a.ts", 2);
  }
  record("once-only", "a.ts", 1);
  EXPECT_EQ(check(), (Classes{"-x-", "9lives", "a-b", "ab", "zeta"}));
}

TEST_F(Harvest, BadLineStopsTheCheckWithItsNumber) {
  struct Case {
    std::string log;
    std::string prefix;
  };
  const std::string good = R"({"class":"c","file":"f","line":1,"source":"s"})";
  const Case cases[] = {
      {good + "\n\n" + R"({"class":"c","file":"f","line":1,"source":"s","note":"n"})" + "\n",
       "defects.jsonl:3: unknown field `note`"},
      {good + "\r\n   \r\n" + R"({"class":"c","file":"f","line":-1,"source":"s"})",
       "defects.jsonl:3: invalid value: integer `-1`"},
      {good + "\n" + R"({"class":"c","file":"f","line":1,"source":"s","class":"d"})",
       "defects.jsonl:2: duplicate field `class`"},
      {R"({"class":"c","file":"f","li)", "defects.jsonl:1: EOF while parsing"},
  };
  for (const Case& c : cases) {
    write_log(c.log);
    auto result = check();
    ASSERT_FALSE(result) << c.log;
    EXPECT_TRUE(result.error().starts_with(c.prefix)) << result.error();
  }
}

TEST_F(Harvest, CrlfAndBlankLinesAreFine) {
  write_log(
      "\r\n"
      R"({"class":"c","file":"f","line":1,"source":"s"})"
      "\r\n\n  \t\n"
      "\u00a0\u3000\n"  // no-break and ideographic spaces are white space too
      R"({"class":"c","file":"f","line":2,"source":"s","fingerprint":null})");
  EXPECT_EQ(check(), Classes{"c"});
}

// A read failure is an error of "read", the path, and the system text, not a clean result.
TEST_F(Harvest, UnreadableLogIsAnError) {
  ASSERT_TRUE(platform::make_dirs(defects_log_path(config_dir_)));
  auto result = check();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "read " + defects_log_path(config_dir_) + ": Is a directory");
}

// The rule file sits in rule_dirs_[0], yet with ast_rule_dirs unset the class is still flagged, so
// that directory is not searched by default. Setting the list covers it.
TEST_F(Harvest, TakesDirectoriesFromTheLoadedConfiguration) {
  record("no-any", "a.ts", 1);
  record("no-any", "b.ts", 1);
  touch(rule_dirs_[0] + "/no-any.yml");
  touch(config_dir_ + "/fixtures/no-any.valid.tsx");
  touch(config_dir_ + "/fixtures/no-any.invalid.ts");
  LoadedConfig config;
  config.config_dir = config_dir_;
  EXPECT_EQ(harvest_check(config), Classes{"no-any"});
  config.ast_rule_dirs = rule_dirs_;
  EXPECT_EQ(harvest_check(config), Classes{});
}

}  // namespace
}  // namespace tarnwick
