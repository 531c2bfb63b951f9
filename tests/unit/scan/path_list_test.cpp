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

TEST(PackedPaths, GivesBackEveryPathAndTellsWhetherTheyAscend) {
  // Long shared prefixes and rests (lengths over 127 take two bytes), runs longer than the
  // distance between fresh starts, the empty path, a path listed twice, bytes outside ASCII.
  const std::string deep = "src/" + std::string(200, 'd') + "/";
  std::vector<std::string> ascending = {""};
  for (int i = 0; i < 40; ++i) ascending.push_back(deep + std::to_string(100 + i) + ".ts");
  ascending.push_back(deep + std::string(300, 'z'));
  ascending.push_back("src/é.ts");
  std::vector<std::string> twice = {"a.ts", "b.ts", "b.ts", "c.ts"};
  std::vector<std::string> unordered = {"src/b.ts", "src/a/x.ts", "src-a/y.ts", "src/b.tsx"};
  const struct {
    const std::vector<std::string>& paths;
    bool ascends;
  } cases[] = {{ascending, true}, {twice, false}, {unordered, false}, {{}, true}};
  for (const auto& c : cases) {
    PackedPaths packed{PathList(c.paths)};
    ASSERT_EQ(packed.size(), c.paths.size());
    EXPECT_EQ(packed.ascending(), c.ascends) << c.paths.size();
    std::string buffer = "left over";
    for (size_t i = c.paths.size(); i-- > 0;) EXPECT_EQ(packed.get(i, buffer), c.paths[i]) << i;
  }
}

}  // namespace
}  // namespace tarnwick
