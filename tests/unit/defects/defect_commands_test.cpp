/*
 * Tests the two defect commands end to end: recording one defect from flags, and the harvest check
 * over the recorded log. Each test gets a fresh temporary directory. The config directory inside
 * it is not created in advance, and stdout and stderr are captured into strings through buffer
 * writers. Tests clear out_ between phases so each expectation sees only that phase's output. The
 * statuses shown are 0 for success or a clean harvest, 1 when classes are flagged, and 2 for a bad
 * --line flag or an unparseable log.
 */
#include "core/defects/defect_commands.h"

#include <gtest/gtest.h>

#include "core/platform/files.h"

namespace tarnwick {
namespace {

class DefectCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::make_temp_dir("tarnwick-defect-cmd-");
    ASSERT_TRUE(dir) << dir.error();
    root_ = *dir;
    config_.config_dir = root_ + "/.tarnwick";
  }
  void TearDown() override { platform::remove_tree(root_); }

  // A record the log refuses comes back as an error value, not as a status. A bad flag comes back
  // as status 2 with text on err_.
  std::expected<int, std::string> record(const DefectFlags& flags) {
    return run_defect_record(config_, flags, platform::Writer::to_buffer(out_),
                             platform::Writer::to_buffer(err_));
  }
  int harvest() {
    return run_harvest_check(config_, platform::Writer::to_buffer(out_),
                             platform::Writer::to_buffer(err_));
  }

  std::string root_;
  LoadedConfig config_;
  std::string out_;
  std::string err_;
};

TEST_F(DefectCommands, RecordThenHarvest) {
  // With nothing recorded, no log file exists yet, and the check reports clean on stdout with
  // status 0.
  EXPECT_EQ(harvest(), 0);
  EXPECT_EQ(out_, "tarnwick: harvest clean\n");
  out_.clear();

  DefectFlags flags{.class_name = "no-any", .file = "a.ts", .line = "3", .source = "ann"};
  EXPECT_EQ(record(flags), 0);
  flags.line = "4";
  EXPECT_EQ(record(flags), 0);
  flags.class_name = "a-b";
  EXPECT_EQ(record(flags), 0);
  flags.line = "5";
  EXPECT_EQ(record(flags), 0);
  EXPECT_EQ(out_,
            "tarnwick: defect recorded — no-any a.ts:3\n"
            "tarnwick: defect recorded — no-any a.ts:4\n"
            "tarnwick: defect recorded — a-b a.ts:4\n"
            "tarnwick: defect recorded — a-b a.ts:5\n");
  EXPECT_EQ(err_, "");
  out_.clear();

  // Each class has two distinct file:line findings, so both are flagged on stderr with status 1.
  // They are listed in byte order, so "a-b" comes before "no-any".
  EXPECT_EQ(harvest(), 1);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_,
            "RULE_REQUIRED: a-b found twice; add AST rule plus valid/invalid fixtures\n"
            "RULE_REQUIRED: no-any found twice; add AST rule plus valid/invalid fixtures\n");
}

TEST_F(DefectCommands, UsageAndRecordErrors) {
  // A line of "0" fails flag parsing, which prints to err_ and returns status 2.
  EXPECT_EQ(record(DefectFlags{.class_name = "c", .file = "f", .line = "0", .source = "s"}), 2);
  EXPECT_EQ(err_, "tarnwick: --line must be a positive integer\n");
  // An upper-case class passes flag parsing but is refused by the log's own check. That refusal is
  // returned as an error, printed nowhere, and leaves no log file behind.
  auto refused = record(DefectFlags{.class_name = "C", .file = "f", .line = "1", .source = "s"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "defect class must be non-empty kebab-case");
  EXPECT_EQ(out_, "");
  EXPECT_FALSE(platform::exists(defects_log_path(config_.config_dir)));
}

TEST_F(DefectCommands, HarvestErrorIsStatusTwo) {
  ASSERT_TRUE(platform::make_dirs(config_.config_dir));
  ASSERT_TRUE(platform::write_file_atomic(defects_log_path(config_.config_dir), "\n{\n"));
  EXPECT_EQ(harvest(), 2);
  // The log's first line is blank and the second, "{", is cut short. The error names the log's
  // base name and the 1-based line number, then the parser's position within that line.
  EXPECT_EQ(err_, "tarnwick: defects.jsonl:2: EOF while parsing an object at line 1 column 1\n");
  EXPECT_EQ(out_, "");
}

}  // namespace
}  // namespace tarnwick
