/*
 * Checks that --version as the first argument prints the name and version and exits 0.
 */
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

TEST(Version, FirstArgumentPrintsNameAndVersion) {
  RunResult r = run_tarnwick({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "tarnwick 0.1.0\n");
}

}  // namespace
}  // namespace tarnwick::e2e
