/*
 * Tests file enumeration for a scan: path cleaning, root filtering, extension and test-file
 * checks, and enumerate for the file, staged and repo scopes. run_enumerate builds a Scope and
 * passes enumerate the inputs from a TempProject config whose roots default to src. File scope
 * keeps a named file only if it exists, lies inside the project and sits under a root. Staged
 * scope lists staged paths from git, and repo scope walks the roots. Results are project-relative
 * paths with forward slashes.
 */
#include "core/scan/enumerate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using testing::TempProject;
using Paths = std::vector<std::string>;

// Cleaning turns backslashes into slashes and folds ".", ".." and repeated slashes. It strips the
// project prefix from absolute paths and gives nullopt once a path climbs out. /p/projx is
// rejected because the prefix must end at a component boundary, and the project itself cleans to
// the empty string.
TEST(CleanFileArgument, ResolvesInsideTheProjectOnly) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"src/a.ts", "src/a.ts"},
      {"./src/a.ts", "src/a.ts"},
      {"src\\a.ts", "src/a.ts"},
      {"src//b/./a.ts", "src/b/a.ts"},
      {"src/b/../a.ts", "src/a.ts"},
      {"src\\b\\..\\a.ts", "src/a.ts"},
      {"src/../../x.ts", std::nullopt},
      {"..\\x.ts", std::nullopt},
      {"/p/proj/src/a.ts", "src/a.ts"},
      {"/p/proj/./src/a.ts", "src/a.ts"},
      {"/p/proj/../proj/src/a.ts", "src/a.ts"},
      {"/p/proj/src/../../x.ts", std::nullopt},
      {"/p/projx/src/a.ts", std::nullopt},
      {"/p/other/a.ts", std::nullopt},
      {"/p/proj", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_file_argument(c.in, "/p/proj"), c.out) << c.in;
}

// A root matches a path equal to it or followed by a slash, so src covers src/a.ts but not
// srcx/a.ts.
TEST(RootFilter, PlainTextPrefixOfWholeComponents) {
  Paths roots = {"src", "lib/core"};
  EXPECT_TRUE(passes_root_filter("src/a.ts", roots));
  EXPECT_TRUE(passes_root_filter("src", roots));
  EXPECT_TRUE(passes_root_filter("lib/core/x/y.ts", roots));
  EXPECT_FALSE(passes_root_filter("srcx/a.ts", roots));
  EXPECT_FALSE(passes_root_filter("lib/a.ts", roots));
  // Roots are compared as written: "./src" and "." match no cleaned path.
  EXPECT_FALSE(passes_root_filter("src/a.ts", {"./src"}));
  EXPECT_FALSE(passes_root_filter("src/a.ts", {"."}));
}

// Matching is case-sensitive and looks only at the last component. a.d.ts counts as .ts, but a
// name that is all extension, like .ts, or that ends in a dot does not; ..ts does.
TEST(ScannedExtension, LastComponentAfterItsLastDot) {
  std::set<std::string> exts = {".ts", ".tsx"};
  struct Case {
    const char* path;
    bool scanned;
  } cases[] = {
      {"src/a.ts", true},  {"src/a.d.ts", true},     {"src/a.tsx", true}, {"src/a.js", false},
      {"src/a.TS", false}, {"src/.eslintrc", false}, {"Makefile", false}, {"src/..", false},
      {"src/a.", false},   {"src.ts/a", false},      {"src/.ts", false},  {"src/..ts", true},
  };
  for (const auto& c : cases) EXPECT_EQ(has_scanned_extension(c.path, exts), c.scanned) << c.path;
}

// Only names ending in .test.ts or .test.tsx count; .spec, .tests, .test.d.ts and a directory
// named like a test file do not.
TEST(TestFile, OnlyDotTestTsAndTsx) {
  struct Case {
    const char* path;
    bool test;
  } cases[] = {
      {"src/a.test.ts", true},   {"a.test.tsx", true},       {"src/a.spec.ts", false},
      {"src/a.test.js", false},  {"a.test.ts.bak", false},   {"src/test.ts", false},
      {"src/a.tests.ts", false}, {"src/a.test.d.ts", false}, {"x.test.ts/b.ts", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_test_file(c.path), c.test) << c.path;
}

// roots is taken by value and moved into the config; the default is {"src"}.
std::vector<std::string> run_enumerate(const TempProject& p, ScopeKind kind,
                                       const std::string& path = "", Paths roots = {"src"}) {
  return enumerate(Scope{kind, path}, enumeration_inputs(p.config(std::move(roots))));
}

TEST(FileScope, NamedFileThatExistsUnderARoot) {
  TempProject p;
  p.write("src/app.ts", "x");
  p.write("src/app.js", "x");
  p.write("lib/app.ts", "x");
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "src/app.ts"), Paths{"src/app.ts"});
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "./src/app.ts"), Paths{"src/app.ts"});
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "src\\app.ts"), Paths{"src/app.ts"});
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, p.file("src/app.ts")), Paths{"src/app.ts"});
  // Wrong extension, outside the roots, missing, outside the project or climbing out of it: each
  // gives an empty list rather than an error.
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "src/app.js"), Paths{});
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "lib/app.ts"), Paths{});
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "src/missing.ts"), Paths{});
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "/elsewhere/src/app.ts"), Paths{});
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "src/../../src/app.ts"), Paths{});
  // Skipped directory names only apply to the walk.
  p.write("src/node_modules/m.ts", "x");
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "src/node_modules/m.ts"),
            Paths{"src/node_modules/m.ts"});
}

TEST(FileScope, FollowsSymbolicLinksForExistence) {
  TempProject p;
  p.write("src/real.ts", "x");
  // The link target is relative to the link's own directory.
  ASSERT_EQ(::symlink("real.ts", p.file("src/link.ts").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.ts", p.file("src/dangling.ts").c_str()), 0);
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "src/link.ts"), Paths{"src/link.ts"});
  // A dangling link fails the existence check.
  EXPECT_EQ(run_enumerate(p, ScopeKind::file, "src/dangling.ts"), Paths{});
}

TEST(StagedScope, StagedFilesUnderRootsInGitOrder) {
  TempProject p;
  p.init_git();
  p.write("src/b.ts", "x");
  p.write("src/a.tsx", "x");
  p.write("src/c.js", "x");
  p.write("src/.eslintrc", "x");
  p.write("lib/d.ts", "x");
  p.write("src/node_modules/m.ts", "x");
  p.git({"add", "-A"});
  // a.tsx comes before b.ts in the listing. .js and .eslintrc fail the extension check and lib
  // fails the root filter, while node_modules survives as it does in file scope.
  EXPECT_EQ(run_enumerate(p, ScopeKind::staged),
            (Paths{"src/a.tsx", "src/b.ts", "src/node_modules/m.ts"}));
}

TEST(StagedScope, DeletionsAreLeftOutAndRenamesListTheNewPath) {
  TempProject p;
  p.init_git();
  p.write("src/gone.ts", "x");
  p.write("src/old.ts", "export const value = 1;\n");
  p.write("src/kept.ts", "x");
  p.git({"add", "-A"});
  p.git({"commit", "-q", "-m", "start"});
  p.git({"rm", "-q", "src/gone.ts"});
  p.git({"mv", "src/old.ts", "src/new.ts"});
  // Only the rename's new path is listed; the deletion and the unchanged kept.ts are absent.
  EXPECT_EQ(run_enumerate(p, ScopeKind::staged), Paths{"src/new.ts"});
}

TEST(StagedScope, UnusualNamesArriveUnquoted) {
  TempProject p;
  p.init_git();
  // These names hold non-ASCII bytes, quotes, a newline, a tab, a space and a backslash, and must
  // come back as raw bytes. Both sides are sorted, so only the set of names is compared.
  const Paths names = {"src/caf\xC3\xA9.ts", "src/quote\"d.ts",   "src/new\nline.ts",
                       "src/tab\there.ts",   "src/with space.ts", "src/back\\slash.ts"};
  for (const auto& n : names) p.write(n, "x");
  p.git({"add", "-A"});
  Paths got = run_enumerate(p, ScopeKind::staged);
  std::sort(got.begin(), got.end());
  Paths want = names;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST(StagedScope, NothingStagedOrNoRepository) {
  TempProject repo;
  repo.init_git();
  repo.write("src/a.ts", "x");
  // Unstaged files list nothing, and a directory without git gives an empty list rather than an
  // error.
  EXPECT_EQ(run_enumerate(repo, ScopeKind::staged), Paths{});
  TempProject plain;
  plain.write("src/a.ts", "x");
  EXPECT_EQ(run_enumerate(plain, ScopeKind::staged), Paths{});
}

TEST(RepoScope, WalksRootsSortedByBytes) {
  TempProject p;
  for (const char* f :
       {"src/b/a.ts", "src/a.ts", "src/B.ts", "src/c.tsx", "src/c.js", "src/deep/er/x.astro",
        "src/node_modules/m.ts", "src/x/dist/d.ts", "src/x/tests/t.ts", "lib/l.ts"}) {
    p.write(f, "x");
  }
  // Sorting is bytewise, so the upper-case B.ts precedes a.ts. node_modules, dist and tests are
  // skipped, .js is dropped, lib is not a root, and the .astro file is found several levels deep.
  EXPECT_EQ(run_enumerate(p, ScopeKind::repo),
            (Paths{"src/B.ts", "src/a.ts", "src/b/a.ts", "src/c.tsx", "src/deep/er/x.astro"}));
}

TEST(RepoScope, RootsNamedLikeSkippedDirectoriesAreNotEntered) {
  TempProject p;
  p.write("tests/a.ts", "x");
  // A root whose own name is a skipped directory, here tests, is not walked either.
  EXPECT_EQ(run_enumerate(p, ScopeKind::repo, "", {"tests"}), Paths{});
}

TEST(RepoScope, OverlappingRootsListFilesTwiceAndMissingRootsAreSkipped) {
  TempProject p;
  p.write("src/a.ts", "x");
  p.write("src/lib/b.ts", "x");
  // Roots are not merged: src/lib/b.ts appears once for src and once for src/lib, and a root that
  // does not exist adds nothing.
  EXPECT_EQ(run_enumerate(p, ScopeKind::repo, "", {"src", "src/lib", "absent"}),
            (Paths{"src/a.ts", "src/lib/b.ts", "src/lib/b.ts"}));
}

TEST(RepoScope, SymbolicLinksAndSpecialFilesAreIgnored) {
  TempProject p;
  p.write("src/real.ts", "x");
  p.write("outside/o.ts", "x");
  ASSERT_EQ(::symlink("real.ts", p.file("src/link.ts").c_str()), 0);
  ASSERT_EQ(::symlink("../outside", p.file("src/linkdir").c_str()), 0);
  ASSERT_EQ(::symlink(".", p.file("src/loop").c_str()), 0);
  ASSERT_EQ(::mkfifo(p.file("src/pipe.ts").c_str(), 0600), 0);
  // None of the links is followed: one to a file, one to a directory outside, and one to its own
  // directory, which would nest without end. The FIFO is not a regular file, so only real.ts
  // remains.
  EXPECT_EQ(run_enumerate(p, ScopeKind::repo), Paths{"src/real.ts"});
}

TEST(RepoScope, UnreadableDirectoriesAreSkipped) {
  TempProject p;
  p.write("src/open/a.ts", "x");
  p.write("src/locked/b.ts", "x");
  // Mode 0 removes read and search permission from the directory.
  ASSERT_EQ(::chmod(p.file("src/locked").c_str(), 0), 0);
  Paths got = run_enumerate(p, ScopeKind::repo);
  // A privileged user reads through the missing permissions.
  if (::geteuid() == 0) {
    EXPECT_EQ(got, (Paths{"src/locked/b.ts", "src/open/a.ts"}));
  } else {
    EXPECT_EQ(got, Paths{"src/open/a.ts"});
  }
}

}  // namespace
}  // namespace tarnwick
