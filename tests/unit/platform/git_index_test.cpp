/*
 * Checks parsers for git output: NUL-separated raw diff records, blob ids computed the way git
 * computes them, and the answers of a cat-file batch.
 */
#include "core/platform/git_index.h"

#include <gtest/gtest.h>

namespace tarnwick::platform {
namespace {

TEST(GitIndex, RawDiffRecords) {
  const std::string zero(40, '0');
  const std::string blob = "78981922613b2afb6025042ff6bd878ac1994e85";
  std::string out;
  // Records alternate between a header and a path. Paths keep their spaces and tabs, and mode and
  // object come from the second, destination column. The garbage header is skipped together with
  // its path, which leaves three changes.
  for (std::string record :
       {":000000 100644 " + zero + " " + blob + " A", std::string("src/a b.ts"),
        ":100644 000000 " + blob + " " + zero + " U", std::string("src/c.ts"),
        ":000000 120000 " + zero + " " + blob + " A", std::string("l\tk.ts"),
        std::string(":garbage"), std::string("x.ts")}) {
    out += record;
    out += '\0';
  }
  auto changes = parse_raw_diff(out);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].mode, "100644");
  EXPECT_EQ(changes[0].object, blob);
  EXPECT_EQ(changes[0].status, 'A');
  EXPECT_EQ(changes[0].path, "src/a b.ts");
  EXPECT_EQ(changes[1].status, 'U');
  EXPECT_EQ(changes[2].mode, "120000");
  EXPECT_EQ(changes[2].path, "l\tk.ts");
}

TEST(GitIndex, BlobIdsMatchGit) {
  // `printf 'hello\n' | git hash-object --stdin`, and the empty blob in both formats.
  EXPECT_EQ(git_blob_id("hello\n", 40), "ce013625030ba8dba906f756967f9e9ca394464a");
  // The empty blob is recognized for 40-character and 64-character ids alike.
  EXPECT_TRUE(is_empty_blob_id(git_blob_id("", 40)));
  EXPECT_TRUE(is_empty_blob_id(git_blob_id("", 64)));
  EXPECT_FALSE(is_empty_blob_id(git_blob_id("x", 40)));
}

TEST(GitIndex, BlobBatchKeepsRequestOrderAndMissingObjects) {
  // The content holds a newline and a nul, so the parser must rely on the stated size rather than
  // searching for delimiters.
  std::string content("a\nb\0c", 5);
  std::string out = "1111 blob 5\n" + content + "\n2222 missing\n3333 blob 0\n\n4444 blob 9\nshort";
  auto blobs = parse_blob_batch(out, 4);
  // A missing object keeps its slot as nullopt. A zero-size blob gives an empty string, not
  // nullopt.
  ASSERT_EQ(blobs.size(), 3u) << "the truncated last answer is left out";
  EXPECT_EQ(blobs[0], content);
  EXPECT_EQ(blobs[1], std::nullopt);
  EXPECT_EQ(blobs[2], "");
}

}  // namespace
}  // namespace tarnwick::platform
