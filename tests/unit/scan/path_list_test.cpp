#include "core/scan/path_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

TEST(PathList, KeepsOrderAndSortsByBytes) {
  // "-" sorts before "/", upper case before lower case, a prefix before its extensions; a path
  // listed twice stays twice; the empty path is kept too.
  std::vector<std::string> given = {"src/b.ts", "src/a/x.ts", "src-a/y.ts", "src/A.ts",
                                    "src/b.ts", "src/b.tsx",  "",           "src/é.ts"};
  PathList list(given);
  ASSERT_EQ(list.size(), given.size());
  for (size_t i = 0; i < given.size(); ++i) EXPECT_EQ(list[i], given[i]) << i;
  EXPECT_EQ(list.to_vector(), given);

  list.sort();
  std::vector<std::string> sorted = given;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(list.to_vector(), sorted);

  list.release();
  EXPECT_TRUE(list.empty());
  list.push_back("again.ts");
  EXPECT_EQ(list.to_vector(), std::vector<std::string>{"again.ts"});
}

}  // namespace
}  // namespace tarnwick
