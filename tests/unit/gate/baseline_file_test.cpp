/*
 * Tests reading and writing baseline.json, which maps a fingerprint to a rule id, a file and an
 * optional count. read_baseline reports everything in the returned Baseline. missing is set for an
 * absent file, and error holds text while entries stay empty for anything malformed or unreadable.
 * baseline_text builds a fixed pretty layout sorted by fingerprint. write_baseline writes that
 * text and returns the entry count; a failed write leaves the previous file and no temporary file
 * behind. Reading back what was written gives equal entries.
 */
#include "core/gate/baseline_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "core/platform/files.h"
#include "core/platform/paths.h"

namespace tarnwick {
namespace {

class BaselineFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = platform::make_temp_dir("tarnwick-baseline-").value(); }
  void TearDown() override { platform::remove_tree(dir_); }

  std::string path() const { return platform::join_path(dir_, "baseline.json"); }
  // EXPECT rather than ASSERT, so a failed write still returns a Baseline and the test continues.
  Baseline read_text(std::string_view text) const {
    EXPECT_TRUE(platform::write_file_atomic(path(), text).has_value());
    return read_baseline(path());
  }

  std::string dir_;
};

TEST_F(BaselineFileTest, MissingFileIsMissingWithoutError) {
  Baseline b = read_baseline(path());
  EXPECT_TRUE(b.missing);
  EXPECT_FALSE(b.error.has_value());
  EXPECT_TRUE(b.entries.empty());

  // An empty path is treated like an absent file.
  Baseline empty_path = read_baseline("");
  EXPECT_TRUE(empty_path.missing);
}

TEST_F(BaselineFileTest, ReadsObjectAndPairEntriesIgnoringExtraMembers) {
  // An entry may be an object with ruleId and file, where extra members such as "line" are
  // ignored, or a two-element [ruleId, file] array.
  Baseline b = read_text(R"({
    "entries": {
      "bbbbbbbbbbbbbbbb": {"ruleId": "as-any-cast", "file": "src/a.ts", "line": 4},
      "aaaaaaaaaaaaaaaa": ["no-stubs", "src/b.ts"]
    }
  })");
  EXPECT_FALSE(b.missing);
  EXPECT_FALSE(b.error.has_value());
  BaselineEntries want = {{"aaaaaaaaaaaaaaaa", {"no-stubs", "src/b.ts"}},
                          {"bbbbbbbbbbbbbbbb", {"as-any-cast", "src/a.ts"}}};
  EXPECT_EQ(b.entries, want);
}

TEST_F(BaselineFileTest, EmptyEntriesObjectIsAValidEmptyBaseline) {
  // Top-level members other than "entries", such as "version", are allowed.
  Baseline b = read_text(R"({"version": 1, "entries": {}})");
  EXPECT_FALSE(b.missing);
  EXPECT_FALSE(b.error.has_value());
  EXPECT_TRUE(b.entries.empty());
}

TEST_F(BaselineFileTest, LaterDuplicateFingerprintWins) {
  // A repeated fingerprint key is not an error; the later value replaces the earlier one, unlike a
  // repeated field within one entry.
  Baseline b = read_text(R"({"entries": {
    "aaaaaaaaaaaaaaaa": ["first", "a.ts"],
    "aaaaaaaaaaaaaaaa": ["second", "b.ts"]}})");
  ASSERT_FALSE(b.error.has_value()) << *b.error;
  EXPECT_EQ(b.entries.at("aaaaaaaaaaaaaaaa"), (BaselineEntry{"second", "b.ts"}));
}

TEST_F(BaselineFileTest, EveryMalformedShapeMakesTheWholeFileUnusable) {
  struct Case {
    const char* text;
    const char* error;
  };
  // One bad entry discards every entry, even the valid "b" in the fourth case. A missing or
  // non-object "entries" gives one message with no position. Every other case carries line and
  // column.
  const Case cases[] = {
      {"{}", "\"entries\" is not an object"},
      {"[]", "\"entries\" is not an object"},
      {R"({"entries": []})", "\"entries\" is not an object"},
      {R"({"entries": {"a": {"file": "x"}, "b": ["r", "f"]}})",
       "missing field `ruleId` at line 1 column 31"},
      {R"({"entries": {"a": {"ruleId": "r"}}})", "missing field `file` at line 1 column 33"},
      {R"({"entries": {"a": {"ruleId": 3, "file": "x"}}})",
       "invalid type: integer `3`, expected a string at line 1 column 30"},
      {R"({"entries": {"a": ["only-one"]}})",
       "invalid length 1, expected a [ruleId, file] pair at line 1 column 18"},
      {R"({"entries": {"a": ["r", "f", "g"]}})",
       "invalid length 3, expected a [ruleId, file] pair at line 1 column 18"},
      {R"({"entries": {"a": ["r", null]}})",
       "invalid type: null, expected a string at line 1 column 28"},
      {R"({"entries": {"a": "r"}})",
       "invalid type: string \"r\", expected struct BaselineEntry at line 1 column 21"},
      {R"({"entries": {"a": {"ruleId": "r", "file": "x", "ruleId": "s"}}})",
       "duplicate field `ruleId` at line 1 column 55"},
      {"{\"entries\": {\n  \"a\": [\"r\" \"f\"]}}", "expected `,` or `]` at line 2 column 13"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"entries\": {}} x", "trailing characters at line 1 column 17"},
  };
  for (const Case& c : cases) {
    Baseline b = read_text(c.text);
    EXPECT_FALSE(b.missing) << c.text;
    EXPECT_TRUE(b.entries.empty()) << c.text;
    ASSERT_TRUE(b.error.has_value()) << c.text;
    EXPECT_EQ(*b.error, c.error) << c.text;
  }
}

TEST_F(BaselineFileTest, RepeatedMembersOutsideEntriesAreNotAnError) {
  // Duplicate-field checks apply only inside entry records, not to other members.
  Baseline b = read_text(R"({"meta": {"x": {"a": 1, "a": 2}}, "entries": {"f": ["r", "x"]}})");
  EXPECT_FALSE(b.error.has_value());
  EXPECT_EQ(b.entries.size(), 1u);
}

TEST_F(BaselineFileTest, UnreadableFileCarriesTheSystemText) {
  ASSERT_TRUE(platform::make_dirs(path()).has_value());  // a directory where the file should be
  Baseline b = read_baseline(path());
  EXPECT_FALSE(b.missing);
  ASSERT_TRUE(b.error.has_value());
  // The read error is the bare system text with no "read <path>" prefix, unlike write errors.
  EXPECT_EQ(*b.error, "Is a directory");
}

TEST_F(BaselineFileTest, WritesTheExactLayoutSortedByFingerprint) {
  BaselineEntries entries = {{"ffff000011112222", {"no-stubs", "src/b.ts"}},
                             {"0123456789abcdef", {"as-any-cast", "src/\"q\"/é.ts"}}};
  // The input is out of order on purpose. The file is written sorted by fingerprint, with
  // two-space indents, version 1 and the generated text as given; quotes are escaped, "é" is
  // written raw, and the returned count is 2.
  auto n = write_baseline(path(), entries, "2026-01-02T03:04:05.006Z");
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(platform::read_file(path()).value(),
            "{\n"
            "  \"version\": 1,\n"
            "  \"generated\": \"2026-01-02T03:04:05.006Z\",\n"
            "  \"entries\": {\n"
            "    \"0123456789abcdef\": {\n"
            "      \"ruleId\": \"as-any-cast\",\n"
            "      \"file\": \"src/\\\"q\\\"/é.ts\"\n"
            "    },\n"
            "    \"ffff000011112222\": {\n"
            "      \"ruleId\": \"no-stubs\",\n"
            "      \"file\": \"src/b.ts\"\n"
            "    }\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(read_baseline(path()).entries, entries);
}

// A count is written after "file" only when above 1; anything that is not a whole number of 1
// or more reads as 1, and a huge one is capped.
TEST_F(BaselineFileTest, CountsAreWrittenAboveOneAndReadSafely) {
  BaselineEntries entries = {{"0123456789abcdef", {"as-any-cast", "src/a.ts", 3}},
                             {"ffff000011112222", {"no-stubs", "src/b.ts", 1}}};
  // baseline_text builds the same text write_baseline would write, without touching the disk.
  std::string text = baseline_text(entries, "2026-01-02T03:04:05.006Z");
  EXPECT_NE(text.find("      \"file\": \"src/a.ts\",\n      \"count\": 3\n    },"),
            std::string::npos)
      << text;
  // A count of 1 is never written.
  EXPECT_EQ(text.find("\"count\": 1"), std::string::npos) << text;
  ASSERT_TRUE(platform::write_file_atomic(path(), text));
  EXPECT_EQ(read_baseline(path()).entries, entries);

  struct Case {
    const char* count;
    uint32_t read;
  } cases[] = {{"2", 2},
               {"0", 1},
               {"-4", 1},
               {"2.5", 1},
               {"1e3", 1},
               {"\"7\"", 1},
               {"null", 1},
               {"[2]", 1},
               {"4294967296", 4294967295u},
               {"99999999999999999999999", 1}};
  for (const Case& c : cases) {
    Baseline b = read_text(std::string(R"({"entries": {"aaaaaaaaaaaaaaaa": {"ruleId": "r",
        "file": "f", "count": )") +
                           c.count + "}}}");
    // A bad count never makes the file unusable; it only falls back to 1.
    ASSERT_FALSE(b.error.has_value()) << c.count << ": " << *b.error;
    EXPECT_EQ(b.entries.at("aaaaaaaaaaaaaaaa").count, c.read) << c.count;
  }
}

TEST_F(BaselineFileTest, NoEntriesAreWrittenAsAnEmptyObject) {
  // No entries are written as "{}" on the same line as the key.
  EXPECT_EQ(baseline_text({}, "1970-01-01T00:00:00.000Z"),
            "{\n  \"version\": 1,\n  \"generated\": \"1970-01-01T00:00:00.000Z\",\n"
            "  \"entries\": {}\n}\n");
}

TEST_F(BaselineFileTest, FailedWriteKeepsThePreviousFile) {
  ASSERT_TRUE(platform::write_file_atomic(path(), "old").has_value());
  // A zero file-size limit makes every write fail with EFBIG, even for root.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so that exceeding the limit fails the write with EFBIG instead of ending
  // the process. Both the limit and the handler are restored before any assertion, so a failing
  // check cannot leave them in place.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit zero = saved;
  zero.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &zero), 0);
  auto n = write_baseline(path(), {{"0123456789abcdef", {"r", "f"}}}, "1970-01-01T00:00:00.000Z");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(n.has_value());
  // The error is "write", the target path, and the system text.
  EXPECT_EQ(n.error(), "write " + path() + ": File too large");
  EXPECT_EQ(platform::read_file(path()).value(), "old");
  // Only baseline.json may remain in the directory.
  auto names = platform::list_dir(dir_).value();
  EXPECT_EQ(names.size(), 1u) << "the temporary file must not be left behind";
}

TEST_F(BaselineFileTest, WriteIntoMissingDirectoryFails) {
  std::string target = platform::join_path(dir_, "no/such/baseline.json");
  // write_baseline does not create missing parent directories.
  auto n = write_baseline(target, {}, "1970-01-01T00:00:00.000Z");
  ASSERT_FALSE(n.has_value());
  EXPECT_EQ(n.error(), "write " + target + ": No such file or directory");
}

}  // namespace
}  // namespace tarnwick
