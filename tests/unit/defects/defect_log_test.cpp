/*
 * Tests the three steps of the defect log: turning command flags into a DefectRecord, appending
 * records as compact one-line JSON objects, and strictly parsing one line back. defect_from_flags
 * checks flag presence in a fixed order (class, file, source) and then parses the line.
 * append_defect validates the record itself before creating directories or writing anything.
 * parse_defect_line enforces shape and types but not the writer's content rules, so it accepts
 * records append_defect would refuse.
 */
#include "core/defects/defect_log.h"

#include <gtest/gtest.h>

#include "core/platform/files.h"

namespace tarnwick {
namespace {

DefectFlags full_flags() {
  return DefectFlags{.class_name = "no-any", .file = "a.ts", .line = "3", .source = "ann"};
}

// Each presence case removes more than one flag, so the message names only the first in check
// order, which proves the order.
TEST(DefectFlags, ChecksInOrderAndReadsTheLine) {
  struct Case {
    const char* name;
    DefectFlags flags;
    std::string message;
  };
  DefectFlags no_class = full_flags();
  no_class.class_name.reset();
  no_class.file.reset();
  DefectFlags no_file = full_flags();
  no_file.file.reset();
  no_file.source.reset();
  // no_source also has the bad line "0", yet source is reported, so presence checks run before the
  // line is parsed.
  DefectFlags no_source = full_flags();
  no_source.source.reset();
  no_source.line = "0";
  const std::string line_message = "tarnwick: --line must be a positive integer";
  std::vector<Case> cases = {
      {"class first", no_class, "tarnwick: --class required"},
      {"then file", no_file, "tarnwick: --file required"},
      {"then source", no_source, "tarnwick: --source required"},
  };
  // Only plain decimal digits within u32 are accepted. A sign, decimal point, leading space, empty
  // text, non-digits and 4294967296 (one above u32's maximum) all fail with the same message.
  for (const char* bad : {"0", "-1", "x", "4294967296", "", "+3", "3.0", " 3"}) {
    DefectFlags flags = full_flags();
    flags.line = bad;
    cases.push_back({bad, flags, line_message});
  }
  // A missing line gives the same message as a malformed one.
  DefectFlags no_line = full_flags();
  no_line.line.reset();
  cases.push_back({"missing line", no_line, line_message});
  for (const Case& c : cases) {
    auto record = defect_from_flags(c.flags);
    ASSERT_FALSE(record) << c.name;
    EXPECT_EQ(record.error(), c.message) << c.name;
  }

  DefectFlags good = full_flags();
  // 4294967295 is u32's maximum and parses exactly, and the fingerprint flag carries through.
  good.line = "4294967295";
  good.fingerprint = "fp1";
  EXPECT_EQ(defect_from_flags(good), (DefectRecord{.class_name = "no-any",
                                                   .file = "a.ts",
                                                   .line = 4294967295u,
                                                   .source = "ann",
                                                   .fingerprint = "fp1"}));
  // Leading zeros are allowed, so "007" reads as 7.
  good.line = "007";
  EXPECT_EQ(defect_from_flags(good)->line, 7u);
  // An empty value is a value: the record's own checks refuse it later.
  good.class_name = "";
  EXPECT_TRUE(defect_from_flags(good));
}

class DefectLogDir : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::make_temp_dir("tarnwick-defects-");
    ASSERT_TRUE(dir) << dir.error();
    root_ = *dir;
    config_dir_ = root_ + "/nested/.tarnwick";  // missing directories are created
  }
  void TearDown() override { platform::remove_tree(root_); }
  std::string log() const {
    // A log that was never written reads as an empty string.
    return platform::read_file(defects_log_path(config_dir_)).value_or("");
  }

  std::string root_;
  std::string config_dir_;
};

// Fields are written in the order class, file, line, source, with fingerprint added only when set.
// Quotes are escaped and "é" is written as-is.
TEST_F(DefectLogDir, AppendsCompactLinesInFieldOrder) {
  // "-x-" is accepted by the kebab-case check here, so leading and trailing hyphens pass.
  DefectRecord plain{.class_name = "-x-", .file = "src/a \"b\".ts", .line = 3, .source = "ann"};
  DefectRecord printed{
      .class_name = "no-any", .file = "é.ts", .line = 40, .source = "bot", .fingerprint = "abc123"};
  ASSERT_TRUE(append_defect(config_dir_, plain));
  ASSERT_TRUE(append_defect(config_dir_, printed));
  EXPECT_EQ(log(),
            R"({"class":"-x-","file":"src/a \"b\".ts","line":3,"source":"ann"})"
            "\n"
            R"({"class":"no-any","file":"é.ts","line":40,"source":"bot","fingerprint":"abc123"})"
            "\n");
  // The confirmation message is the class, then file:line, after an em dash.
  EXPECT_EQ(defect_recorded_message(printed), "tarnwick: defect recorded — no-any é.ts:40");
}

TEST_F(DefectLogDir, RefusesBadRecordsWithoutWriting) {
  const std::string kebab = "defect class must be non-empty kebab-case";
  const std::string fields = "defect file/source must be non-empty and line must be positive";
  DefectRecord good{.class_name = "no-any", .file = "a.ts", .line = 3, .source = "ann"};
  struct Case {
    DefectRecord record;
    std::string message;
  };
  std::vector<Case> cases;
  // Upper case, underscores, empty text, dots, spaces and non-ASCII letters each fail the
  // kebab-case check.
  for (const char* bad_class : {"No-Any", "no_any", "", "no.any", "no any", "nö-any"}) {
    DefectRecord r = good;
    r.class_name = bad_class;
    // The class is checked before the other fields.
    r.file = "";
    cases.push_back({r, kebab});
  }
  // Each remaining case breaks exactly one field, and all three share a single message.
  DefectRecord r = good;
  r.file = "";
  cases.push_back({r, fields});
  r = good;
  r.source = "";
  cases.push_back({r, fields});
  r = good;
  r.line = 0;
  cases.push_back({r, fields});
  for (const Case& c : cases) {
    auto appended = append_defect(config_dir_, c.record);
    ASSERT_FALSE(appended) << c.record.class_name;
    EXPECT_EQ(appended.error(), c.message) << c.record.class_name;
  }
  // No refused record may create the log file or its directories.
  EXPECT_FALSE(platform::exists(defects_log_path(config_dir_)));
}

TEST_F(DefectLogDir, WriteFailureNamesThePath) {
  // A directory at the log's path forces the append to fail. The error is "write", the path, and
  // the system text.
  ASSERT_TRUE(platform::make_dirs(defects_log_path(config_dir_)));
  auto appended =
      append_defect(config_dir_, {.class_name = "a", .file = "f", .line = 1, .source = "s"});
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "write " + defects_log_path(config_dir_) + ": Is a directory");
}

TEST(DefectLine, ReadsBackWhatIsWritten) {
  DefectRecord record{
      .class_name = "c", .file = "f\n", .line = 9, .source = "s", .fingerprint = "p"};
  std::string line = defect_line(record);
  line.pop_back();
  EXPECT_EQ(parse_defect_line(line), record);
  EXPECT_EQ(
      parse_defect_line(R"({"class":"c","file":"f","line":0,"source":"s","fingerprint":null})"),
      (DefectRecord{.class_name = "c", .file = "f", .line = 0, .source = "s"}));
  // The writer's own rules are not checked again.
  EXPECT_TRUE(parse_defect_line(R"({"source":"","line":1,"file":"","class":"Not Kebab"})"));
}

// Every case must fail with the problem and the line-and-column position where reading stopped.
// The cases cover unknown or duplicate fields, a missing line, negative, oversized or string
// lines, a non-string fingerprint, a non-object, truncated input and trailing text.
TEST(DefectLine, StrictReadingNamesProblemAndPosition) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {R"({"class":"c","file":"f","line":1,"source":"s","note":"x"})",
       "unknown field `note`, expected one of `class`, `file`, `line`, `source`, `fingerprint` "
       "at line 1 column 56"},
      {R"({"class":"c","file":"f","line":1,"class":"d","source":"s"})",
       "duplicate field `class` at line 1 column 40"},
      {R"({"class":"c","file":"f","source":"s"})", "missing field `line` at line 1 column 37"},
      {R"({"class":"c","file":"f","line":-1,"source":"s"})",
       "invalid value: integer `-1`, expected u32 at line 1 column 33"},
      {R"({"class":"c","file":"f","line":4294967296,"source":"s"})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 41"},
      {R"({"class":"c","file":"f","line":"1","source":"s"})",
       "invalid type: string \"1\", expected u32 at line 1 column 34"},
      {R"({"class":"c","file":"f","line":1,"source":"s","fingerprint":3})",
       "invalid type: integer `3`, expected a string at line 1 column 61"},
      {R"(["c"])", "invalid type: sequence, expected struct DefectRecord at line 1 column 0"},
      {R"({"class":"c")", "EOF while parsing an object at line 1 column 12"},
      {R"({"class":"c","file":"f","line":1,"source":"s"} x)",
       "trailing characters at line 1 column 48"},
  };
  for (const Case& c : cases) {
    auto record = parse_defect_line(c.line);
    ASSERT_FALSE(record) << c.line;
    EXPECT_EQ(record.error(), c.message) << c.line;
  }
}

}  // namespace
}  // namespace tarnwick
