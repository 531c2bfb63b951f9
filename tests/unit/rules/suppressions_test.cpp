/*
 * Tests load_suppressions, which reads a JSON file of id, file and lineHash entries and reports
 * problems as a warning instead of failing. An absent file gives nothing silently, while a
 * malformed or unreadable file gives no entries and a warning text. is_suppressed then matches a
 * finding by exact id, exact file path and the hex digest of the trimmed line.
 */
#include "core/rules/suppressions.h"

#include <gtest/gtest.h>

#include "core/platform/files.h"
#include "core/platform/hash.h"
#include "core/platform/paths.h"

namespace tarnwick {
namespace {

class SuppressionsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::make_temp_dir("suppressions-test");
    ASSERT_TRUE(dir) << dir.error();
    dir_ = *dir;
    path_ = dir_ + "/suppressions.json";
  }
  void TearDown() override { platform::remove_tree(dir_); }

  std::string dir_;
  std::string path_;
};

TEST_F(SuppressionsFile, AbsentFilesGiveNothingAndNoWarning) {
  // An empty path and a path that was never written are both treated as having no suppressions.
  for (const std::string& path : {std::string(), path_}) {
    Suppressions s = load_suppressions(path);
    EXPECT_TRUE(s.entries.empty());
    EXPECT_FALSE(s.warning);
  }
}

TEST_F(SuppressionsFile, ReadsEntriesAndIgnoresOtherKeys) {
  // Unknown keys such as version and note are ignored.
  ASSERT_TRUE(platform::write_file_atomic(path_, R"({"version": 1, "entries": [
      {"id": "as-any-cast", "file": "src/a.ts", "lineHash": "abc", "note": "legacy"},
      {"id": "raw-hex-color", "file": "src/b.ts", "lineHash": "def"}]})"));
  Suppressions s = load_suppressions(path_);
  EXPECT_FALSE(s.warning);
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[0].id, "as-any-cast");
  EXPECT_EQ(s.entries[0].file, "src/a.ts");
  EXPECT_EQ(s.entries[1].line_hash, "def");
}

TEST_F(SuppressionsFile, MalformedFilesCountAsEmptyWithAWarning) {
  struct Case {
    const char* content;
    const char* warning;  // nullptr: none
  };
  // One bad entry discards the whole list, not just that entry. The warning is the reader's
  // message, without a position except for JSON syntax errors, which keep line and column. A
  // top-level array or a missing entries key gets the same "not an array" warning.
  const Case cases[] = {
      {R"({"entries": []})", nullptr},
      {R"({"entries": [{"id": "a", "file": "f"}]})", "missing field `lineHash`"},
      {R"({"entries": [{"id": "a", "file": "f", "lineHash": "h"}, {"file": "f"}]})",
       "missing field `id`"},
      {R"({"entries": [{"id": "a", "file": 3, "lineHash": "h"}]})",
       "invalid type: integer `3`, expected a string"},
      {R"({"entries": ["x"]})", "invalid type: string \"x\", expected struct Entry"},
      {R"({"entries": {}})", "\"entries\" is not an array"},
      {R"({"version": 1})", "\"entries\" is not an array"},
      {R"([])", "\"entries\" is not an array"},
      {"{\n  \"entries\": [\n", "EOF while parsing a list at line 3 column 0"},
      {R"({"entries": []} [])", "trailing characters at line 1 column 17"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::write_file_atomic(path_, c.content));
    Suppressions s = load_suppressions(path_);
    EXPECT_TRUE(s.entries.empty()) << c.content;
    if (c.warning) {
      EXPECT_EQ(s.warning, c.warning) << c.content;
    } else {
      EXPECT_FALSE(s.warning) << c.content;
    }
  }
  // A path that cannot be read as a file carries the system's text.
  Suppressions s = load_suppressions(dir_);
  EXPECT_TRUE(s.entries.empty());
  ASSERT_TRUE(s.warning);
  EXPECT_EQ(*s.warning, "Is a directory");
}

TEST(IsSuppressed, MatchesIdFileAndTrimmedLineHashExactly) {
  // The hash covers the line with surrounding whitespace removed, so leading tabs and spaces and a
  // trailing newline still match.
  const std::string hash = platform::sha1_hex("const x = foo as any;");
  std::vector<Entry> entries = {{"as-any-cast", "src/a.ts", hash}};
  EXPECT_TRUE(is_suppressed("as-any-cast", "src/a.ts", "  \tconst x = foo as any; \n", entries));
  // A line that starts with these three bytes also matches the hash of the bare text.
  EXPECT_TRUE(is_suppressed("as-any-cast", "src/a.ts",
                            "\xE2\x80\x83"
                            "const x = foo as any;",
                            entries));
  // Inner whitespace is not normalised: a doubled space changes the hash.
  EXPECT_FALSE(is_suppressed("as-any-cast", "src/a.ts", "const x = foo  as any;", entries));
  EXPECT_FALSE(
      is_suppressed("explicit-any-annotation", "src/a.ts", "const x = foo as any;", entries));
  // The file must match exactly; a ./ prefix is not cleaned.
  EXPECT_FALSE(is_suppressed("as-any-cast", "./src/a.ts", "const x = foo as any;", entries));

  // An upper-case copy of the stored hash does not match, so the hash comparison is
  // case-sensitive.
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, hash);
  EXPECT_FALSE(is_suppressed("as-any-cast", "src/a.ts", "const x = foo as any;",
                             {{"as-any-cast", "src/a.ts", upper}}));
}

}  // namespace
}  // namespace tarnwick
