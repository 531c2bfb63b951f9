#include "core/platform/git_index.h"

#include <gtest/gtest.h>

namespace tarnwick::platform {
namespace {

TEST(GitIndex, EntriesOfLsFilesStage) {
  std::string out = "100644 e69de29bb2d1d6434b8b29ae775ad8c2e48c5391 0\tsrc/a b.ts";
  out += '\0';
  out += "120000 1111111111111111111111111111111111111111 0\tsrc/link.ts";
  out += '\0';
  out += "100644 2222222222222222222222222222222222222222 2\tsrc/tab\there.ts";
  out += '\0';
  out += "garbage without a tab";
  out += '\0';
  auto entries = parse_index_entries(out);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].mode, "100644");
  EXPECT_EQ(entries[0].path, "src/a b.ts");
  EXPECT_EQ(entries[1].mode, "120000");
  EXPECT_EQ(entries[2].stage, 2);
  EXPECT_EQ(entries[2].path, "src/tab\there.ts");
  EXPECT_EQ(entries[2].object, "2222222222222222222222222222222222222222");
}

TEST(GitIndex, BlobIdsMatchGit) {
  // `printf 'hello\n' | git hash-object --stdin`, and the empty blob in both formats.
  EXPECT_EQ(git_blob_id("hello\n", 40), "ce013625030ba8dba906f756967f9e9ca394464a");
  EXPECT_TRUE(is_empty_blob_id(git_blob_id("", 40)));
  EXPECT_TRUE(is_empty_blob_id(git_blob_id("", 64)));
  EXPECT_FALSE(is_empty_blob_id(git_blob_id("x", 40)));
}

TEST(GitIndex, BlobBatchKeepsRequestOrderAndMissingObjects) {
  std::string content("a\nb\0c", 5);
  std::string out = "1111 blob 5\n" + content + "\n2222 missing\n3333 blob 0\n\n4444 blob 9\nshort";
  auto blobs = parse_blob_batch(out, 4);
  ASSERT_EQ(blobs.size(), 3u) << "the truncated last answer is left out";
  EXPECT_EQ(blobs[0], content);
  EXPECT_EQ(blobs[1], std::nullopt);
  EXPECT_EQ(blobs[2], "");
}

}  // namespace
}  // namespace tarnwick::platform
