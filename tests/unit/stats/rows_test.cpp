/*
 * Tests the stats log row format. row_line turns a violation plus a RowContext into one compact
 * JSON line with keys in byte order and a final newline. parse_rows reads lines back into Row
 * values and skips any line it cannot use. read_rows on a missing or unreadable path gives no
 * rows.
 */
#include "core/stats/rows.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

Violation sample_violation() {
  return Violation{.id = "as-any-cast",
                   .severity = "high",
                   .category = "type-safety",
                   .file = "src/a.ts",
                   .line = 12,
                   .full_line = "const x = y as any;",
                   .text = "const x = y as any;",
                   .resolution = "type it",
                   .engine = "regex"};
}

// "project" sorts before "projectPath" in byte order, line is written as a JSON number, and mode
// is always "staged".
TEST(RowLine, CompactWithKeysInByteOrder) {
  RowContext context{.ts = "2026-03-04T05:06:07.089Z",
                     .model = "claude-x",
                     .project = "shop",
                     .project_path = "/work/shop",
                     .session_id = "s-1"};
  EXPECT_EQ(row_line(sample_violation(), context),
            R"({"category":"type-safety","engine":"regex","file":"src/a.ts","line":12,)"
            R"("mode":"staged","model":"claude-x","project":"shop","projectPath":"/work/shop",)"
            R"("ruleId":"as-any-cast","sessionId":"s-1","severity":"high",)"
            R"("ts":"2026-03-04T05:06:07.089Z"})"
            "\n");
}

TEST(RowLine, NullSessionEscapesAndInvalidUtf8) {
  Violation v = sample_violation();
  v.file = "dir/\"q\"\\\t\x01é\xff.ts";
  RowContext context{.ts = "t", .model = "unknown", .project = "p", .project_path = "/p"};
  std::string line = row_line(v, context);
  EXPECT_NE(line.find(R"("sessionId":null)"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("file":"dir/\"q\"\\\t\u0001é)"
                      "\xEF\xBF\xBD"
                      R"(.ts")"),
            std::string::npos)
      << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

// A null sessionId reads back as absent.
TEST(ParseRows, WrittenLinesReadBack) {
  RowContext context{.ts = "2026-01-01T00:00:00.000Z",
                     .model = "m",
                     .project = "p",
                     .project_path = "/p",
                     .session_id = std::nullopt};
  std::vector<Row> rows = parse_rows(row_line(sample_violation(), context));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (Row{.file = "src/a.ts",
                          .line = 12,
                          .model = "m",
                          .ts = "2026-01-01T00:00:00.000Z",
                          .category = "type-safety",
                          .severity = "high",
                          .project = "p",
                          .rule_id = "as-any-cast",
                          .engine = "regex"}));
}

// Four lines survive: "a"; "e", whose CRLF, unknown "extra" and ill-typed sessionId and mode are
// tolerated; "{}" as an empty Row; and the null fields read as absent, with ts "x" kept unchecked.
// A wrongly typed ruleId or line, a negative or fractional line, a non-object and a torn line are
// each dropped.
TEST(ParseRows, SkipsBlankInvalidAndIllTypedLines) {
  const std::string log =
      "\n"
      "   \t\r\n"
      "{\"ruleId\":\"a\"}\n"
      "not json\n"
      "{\"ruleId\":\"b\",\"line\":\"3\"}\n"  // string where a number belongs
      "{\"ruleId\":3}\n"                     // number where a string belongs
      "{\"ruleId\":\"c\",\"line\":-1}\n"     // negative line
      "{\"ruleId\":\"d\",\"line\":2.5}\n"    // fractional line
      "[1,2]\n"                              // not an object
      "{\"ruleId\":\"e\",\"line\":7,\"extra\":[1],\"sessionId\":5,\"mode\":true}\r\n"
      "{}\n"
      "{\"ruleId\":null,\"model\":null,\"ts\":\"x\"}\n"
      "{\"ruleId\":\"half";  // a torn last line
  std::vector<Row> rows = parse_rows(log);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], Row{.rule_id = "a"});
  EXPECT_EQ(rows[1], (Row{.line = 7, .rule_id = "e"}));
  EXPECT_EQ(rows[2], Row{});
  EXPECT_EQ(rows[3], Row{.ts = "x"});
}

TEST(ReadRows, MissingLogHasNoRows) {
  EXPECT_TRUE(read_rows("/nonexistent/dir/stats.jsonl").empty());
  EXPECT_TRUE(read_rows("/").empty());  // a directory cannot be read as a log
}

}  // namespace
}  // namespace tarnwick
