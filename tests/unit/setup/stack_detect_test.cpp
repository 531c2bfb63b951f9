/*
 * Tests project-layout detection: detect_roots picks source roots from package.json workspaces or
 * a bounded walk, and detect_extensions lists known extensions under those roots. detect_skip_dirs
 * adds the top-level names it finds, has_shell_file looks for shell scripts by extension or
 * shebang within a depth limit, and detect_checkers keeps installed tools whose project files
 * exist. Each case builds a fresh TempDir tree and checks only the returned values.
 */
#include "core/setup/stack_detect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::TempDir;
using V = std::vector<std::string>;

// Each case lays out files (a path ending in "/" is a directory) and expects the roots.
TEST(DetectRoots, WorkspacesWalksAndDefaults) {
  // none_found is expected true only when the walk finds nothing and the result is the default
  // "src" root.
  struct Case {
    const char* name;
    V files;
    V roots;
    bool none_found = false;
  };
  const Case cases[] = {
      {"workspace pattern keeps packages with src",
       {"package.json={\"workspaces\":[\"apps/*\"]}", "apps/web/src/", "apps/api/"},
       {"apps/web/src"}},
      {"backslashes in a pattern",
       {"package.json={\"workspaces\":[\"apps\\\\*\"]}", "apps/web/src/"},
       {"apps/web/src"}},
      {"text after the first star ignored",
       {"package.json={\"workspaces\":{\"packages\":[\"pkgs/*/lib\"],\"x\":[\"y/z/q\"]}}",
        "pkgs/one/src/", "pkgs/one/lib/", "y/z/q/src/"},
       {"pkgs/one/src"}},
      {"pattern without a star, deeper than the walks",
       {"package.json={\"workspaces\":[\"a/b/c/d\", 3]}", "a/b/c/d/src/"},
       {"a/b/c/d/src"}},
      {"src beside a nested src", {"src/", "apps/web/src/"}, {"apps/web/src", "src"}},
      {"three levels found, four not", {"a/b/src/", "x/y/z/src/"}, {"a/b/src"}},
      {"src inside src", {"src/lib/src/"}, {"src", "src/lib/src"}},
      {"skipped directories and the configuration directory",
       {"node_modules/pkg/src/", "lib/dist/src/", ".tarnwick/fixtures/src/"},
       {"src"},
       true},
      {"nothing at all", {}, {"src"}, true},
      {"unparsable package.json", {"package.json={", "web/src/"}, {"web/src"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& file : c.files) {
      // Only the first '=' splits path from content, so content may itself hold '=' characters but
      // a path may not.
      if (size_t eq = file.find('='); eq != std::string::npos) {
        dir.write(file.substr(0, eq), file.substr(eq + 1));
      } else {
        dir.mkdir(file);
      }
    }
    DetectedRoots found = detect_roots(dir.path());
    EXPECT_EQ(found.roots, c.roots) << c.name;
    EXPECT_EQ(found.none_found, c.none_found) << c.name;
  }
}

// The result follows a fixed order, not walk order: .vue is met first yet listed last. Files under
// tests and node_modules, and a name ending in .map, add nothing.
TEST(DetectExtensions, FixedOrderOutsideTestsWithDefault) {
  TempDir dir;
  dir.write("src/app.vue", "");
  dir.write("src/a/b.tsx", "");
  dir.write("src/tests/c.ts", "");  // tests directories do not count
  dir.write("src/node_modules/d.jsx", "");
  dir.write("web/src/e.js", "");
  dir.write("web/src/f.d.ts.map", "");
  // The link points back to the parent, so a walk that followed links would never end.
  ASSERT_EQ(symlink("..", dir.file("src/a/loop").c_str()), 0);  // a walk must still end
  EXPECT_THAT(detect_extensions(dir.path(), {"src", "web/src"}),
              ElementsAre(".tsx", ".js", ".vue"));

  TempDir scripts;
  scripts.write("src/a.mjs", "");
  scripts.write("src/b.cjs", "");
  // .mjs and .cjs are not among the known extensions, so the default list comes back.
  EXPECT_THAT(detect_extensions(scripts.path(), {"src"}), ElementsAre(".ts", ".tsx", ".astro"));
}

// The fixed names come first, then the names that exist, in byte order: ".next" before "build"
// before "coverage".
TEST(DetectSkipDirs, PresentNamesOfAnyKindAppended) {
  TempDir dir;
  dir.write("build", "a file counts too");
  dir.mkdir("coverage");
  dir.mkdir(".next");
  EXPECT_THAT(
      detect_skip_dirs(dir.path()),
      ElementsAre("node_modules", "dist", "tests", ".worktrees", ".next", "build", "coverage"));
}

// A shebang counts whether its line ends in LF or CRLF. A path five directories down is searched,
// six is not, and .git is never entered. A name like ".sh" has no extension, and content that is
// not UTF-8 is rejected even with a sh shebang.
TEST(HasShellFile, ExtensionsShebangsAndDepth) {
  struct Case {
    const char* name;
    const char* path;
    const char* content;
    bool hit;
  };
  const Case cases[] = {
      {"extension", "tools/run.bats", "", true},
      {"env bash shebang", "bin/deploy", "#!/usr/bin/env bash\necho hi\n", true},
      {"CRLF shebang", "bin/deploy", "#!/bin/sh\r\necho hi\n", true},
      {"other interpreter", "bin/tool", "#!/usr/bin/env python3\nprint('sh')\n", false},
      {"dot file has no extension", "conf/.sh", "x", false},
      {"five levels down", "a/b/c/d/e/x.sh", "", true},
      {"six levels down", "a/b/c/d/e/f/x.sh", "", false},
      {"inside .git", ".git/hooks/pre-commit.sh", "", false},
      {"not UTF-8", "bin/blob", "#!/bin/sh\n\xff\xfe", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write(c.path, c.content);
    EXPECT_EQ(has_shell_file(dir.path()), c.hit) << c.name;
  }
}

// Each tool here has its file: tsconfig.json for tsc, a .sh script, and a workflow YAML.
TEST(DetectCheckers, LocalToolsWithTheirFiles) {
  TempDir dir;
  for (const char* tool : {"tsc", "knip", "jscpd", "depcruise", "type-coverage", "shellcheck",
                           "actionlint", "typos"}) {
    dir.write(std::string("node_modules/.bin/") + tool, "");
  }
  dir.write("tsconfig.json", "{}");
  dir.write("scripts/x.sh", "");
  dir.write(".github/workflows/ci.yaml", "");
  dir.write("README.md", "");
  DetectedCheckers all = detect_checkers(dir.path());
  V names;
  // Keys come out in alphabetical order, which shows the checkers are iterated sorted. diff-shape
  // appears although no binary for it was written.
  for (const auto& [name, value] : all) names.push_back(name);
  EXPECT_THAT(names, ElementsAreArray(V{"actionlint", "depcruise", "diff-shape", "jscpd", "knip",
                                        "shellcheck", "tsc", "type-coverage", "typos"}));
  // Some checkers carry option maps (jscpd minTokens 50, diff-shape maxDirs 5), while tsc is just
  // enabled with true.
  EXPECT_EQ(all["jscpd"], DetectedChecker(CheckerOptions{{"minTokens", 50}}));
  EXPECT_EQ(all["diff-shape"], DetectedChecker(CheckerOptions{{"maxDirs", 5}}));
  EXPECT_EQ(all["tsc"], DetectedChecker(true));

  // Installed tools without their files, and tsc without tsconfig.json: only diff-shape and
  // the project-wide ones.
  TempDir bare;
  for (const char* tool : {"tsc", "shellcheck", "actionlint", "typos"}) {
    bare.write(std::string("node_modules/.bin/") + tool, "");
  }
  DetectedCheckers few = detect_checkers(bare.path());
  names.clear();
  for (const auto& [name, value] : few) names.push_back(name);
  // With no tsconfig.json, scripts or workflows present, every installed tool drops out and only
  // diff-shape remains.
  EXPECT_THAT(names, ElementsAre("diff-shape"));
}

}  // namespace
}  // namespace tarnwick
