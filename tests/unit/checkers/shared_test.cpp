/*
 * Tests the checker helpers. They turn tool paths into project-relative ones, read a source line,
 * and cut text to a number of characters. They find a program in the configured, local or PATH
 * locations and run a tool with captured output and a time limit. They also read a time limit from
 * the checker table, set up cache and temporary directories, and list staged files.
 */
#include "core/checkers/shared.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/platform/files.h"
#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using testing::EnvGuard;
using testing::TempDir;

TEST(CheckerShared, ToolPathsAreMadeProjectRelative) {
  struct Case {
    const char* path;
    const char* normalized;
  } cases[] = {
      {"src\\a\\b.ts", "src/a/b.ts"},
      {"./src/a.ts", "src/a.ts"},
      {"./", ""},
      {"/repo/src/a.ts", "src/a.ts"},
      {"/repository/a.ts", "/repository/a.ts"},
      {"/other/a.ts", "/other/a.ts"},
      {"../up.ts", "../up.ts"},
  };
  // Backslashes become slashes and a leading ./ goes. An absolute path loses the root only when a
  // slash follows the root, so /repository stays whole, and paths outside or above the root are
  // left as they are.
  for (const Case& c : cases)
    EXPECT_EQ(normalize_tool_path("/repo", c.path), c.normalized) << c.path;
}

TEST(CheckerShared, SourceLinesAndExcerpts) {
  TempDir dir;
  // The first line ends in CRLF and the last has no newline; neither line end shows up in the
  // lines read back.
  dir.write("src/a.ts", "one\r\ntwo\nthree");
  EXPECT_EQ(source_line(dir.path(), "src/a.ts", 1), "one");
  EXPECT_EQ(source_line(dir.path(), "src/a.ts", 3), "three");
  // Lines count from 1, so 0 and any line past the end give an empty text, as does a missing file.
  EXPECT_EQ(source_line(dir.path(), "src/a.ts", 0), "");
  EXPECT_EQ(source_line(dir.path(), "src/a.ts", 4), "");
  EXPECT_EQ(source_line(dir.path(), "src/missing.ts", 1), "");
  // excerpt counts characters, not bytes: hé is two characters but three bytes in UTF-8.
  EXPECT_EQ(excerpt("héllo", 2), "hé");
  EXPECT_EQ(excerpt("abc", 90), "abc");
}

// Writes a shell script with an interpreter line and makes it executable, so find_program can
// probe it.
void write_program(const TempDir& dir, const std::string& rel, const std::string& script) {
  dir.write(rel, "#!/bin/sh\n" + script);
  ::chmod(dir.file(rel).c_str(), 0755);
}

TEST(CheckerShared, ProgramLookupTriesConfiguredThenLocalThenPath) {
  TempDir dir;
  // PATH holds only system directories, so no program called fails is found there.
  EnvGuard path("PATH", "/usr/bin:/bin");
  write_program(dir, "bin/fails", "exit 1\n");
  write_program(dir, "tools/works", "exit 0\n");
  // `bin` with a slash is a path from the project root; it is the only candidate.
  EXPECT_EQ(find_program(dir.path(), CheckerTable(R"({"bin": "tools/works"})"), "x", "--version"),
            dir.file("tools/works"));
  // A configured path whose probe exits non-zero gives no program at all, with no fallback to
  // other places.
  EXPECT_FALSE(find_program(dir.path(), CheckerTable(R"({"bin": "bin/fails"})"), "fails", "-v"));
  // `bin` without a slash is looked up on the search path.
  EXPECT_EQ(find_program(dir.path(), CheckerTable(R"({"bin": "true"})"), "x", "--version"), "true");
  // Without `bin`: the first candidate whose probe passes.
  EXPECT_FALSE(find_program(dir.path(), CheckerTable("{}"), "fails", "--version"));
  // Without bin, the bin directory is not searched; a passing copy under .tarnwick/bin is found
  // instead.
  write_program(dir, ".tarnwick/bin/fails", "exit 0\n");
  EXPECT_EQ(find_program(dir.path(), CheckerTable("{}"), "fails", "--version"),
            dir.file(".tarnwick/bin/fails"));
  // The node_modules copy passes only when its first argument is the probe, which shows the probe
  // is passed to it. It is then chosen over .tarnwick/bin.
  write_program(dir, "node_modules/.bin/fails", "[ \"$1\" = --version ]\n");
  EXPECT_EQ(find_program(dir.path(), CheckerTable("{}"), "fails", "--version"),
            dir.file("node_modules/.bin/fails"));
  EXPECT_EQ(local_program(dir.path(), "fails"), dir.file("node_modules/.bin/fails"));
  // local_program looks only in node_modules/.bin, so a program under tools is not local.
  EXPECT_FALSE(local_program(dir.path(), "works"));
  EXPECT_EQ(no_binary_reason("shellcheck"), "no shellcheck binary (configured/local/PATH)");
}

TEST(CheckerShared, ToolRunsAndTheirFailures) {
  TempDir dir;
  // pwd shows the tool runs in the given directory, and the invalid byte 0xFF on stderr is
  // replaced by U+FFFD.
  ToolRun ok = run_tool(dir.path(), {"sh", "-c", "pwd; printf 'bad \\377' >&2; exit 2"});
  EXPECT_EQ(ok.out, dir.path() + "\n");
  EXPECT_EQ(ok.err, "bad \xEF\xBF\xBD");
  EXPECT_TRUE(ok.exited_with(2));
  // output_excerpt gives the stderr text here even though stdout is not empty.
  EXPECT_EQ(output_excerpt(ok), "bad \xEF\xBF\xBD");

  // A program that cannot start reports the system error text.
  EXPECT_EQ(run_failure(run_tool(dir.path(), {"tarnwick-no-such-tool"})),
            "No such file or directory");
  EXPECT_EQ(run_failure(run_tool(dir.path(), {"sh", "-c", "kill -9 $$"})), "killed by signal 9");
  // A one-second limit on a 30-second sleep ends the tool with SIGTERM, signal 15.
  ToolRun slow = run_tool(dir.path(), {"sleep", "30"}, std::chrono::milliseconds(1000));
  EXPECT_EQ(run_failure(slow), "timed out after 1s (killed by signal 15)");

  // Exit 1 is ignored once the output parses as JSON.
  auto parsed = run_json_tool("knip", dir.path(), {"sh", "-c", "echo '{\"a\": 1}'; exit 1"});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->out, "{\"a\": 1}\n");
  auto garbage = run_json_tool("knip", dir.path(), {"sh", "-c", "echo 'Segmentation'"});
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().starts_with("knip JSON parse error: ")) << garbage.error();
  // A start failure is prefixed with the tool name and failed, not treated as a parse error.
  auto absent = run_json_tool("knip", dir.path(), {"tarnwick-no-such-tool"});
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "knip failed: No such file or directory");
}

TEST(CheckerShared, TimeLimitFromTheTable) {
  using std::chrono::milliseconds;
  // timeout is in seconds and only a number counts. A string is ignored, so with no default there
  // is no limit, and a negative value or no key gives the default passed in.
  EXPECT_EQ(table_time_limit(CheckerTable(R"({"timeout": 2})")), milliseconds(2000));
  EXPECT_EQ(table_time_limit(CheckerTable(R"({"timeout": "2"})")), std::nullopt);
  EXPECT_EQ(table_time_limit(CheckerTable(R"({"timeout": -1})"), milliseconds(5)), milliseconds(5));
  EXPECT_EQ(table_time_limit(CheckerTable("{}"), milliseconds(120000)), milliseconds(120000));
}

TEST(CheckerShared, CacheDirectoryKeepsItselfOutOfVersionControl) {
  TempDir dir;
  // cache_dir creates cfg/cache and a .gitignore that ignores everything in it.
  auto cache = cache_dir(dir.file("cfg"));
  ASSERT_TRUE(cache);
  EXPECT_EQ(*cache, dir.file("cfg/cache"));
  EXPECT_EQ(dir.read("cfg/cache/.gitignore"), "*\n");
  dir.write("cfg/cache/.gitignore", "mine\n");  // an existing one is left alone
  ASSERT_TRUE(cache_dir(dir.file("cfg")));
  EXPECT_EQ(dir.read("cfg/cache/.gitignore"), "mine\n");
  dir.write("file", "");
  // A plain file where the config directory should be means no cache directory.
  EXPECT_FALSE(cache_dir(dir.file("file")));

  std::string kept;
  {
    // The directory exists while the object lives and is removed when it leaves the block.
    auto temp = tarnwick::TempDir::create("tarnwick-test-");
    ASSERT_TRUE(temp);
    kept = temp->path();
    EXPECT_TRUE(platform::is_directory(kept));
  }
  EXPECT_FALSE(platform::exists(kept));
}

TEST(CheckerShared, StagedListIsEmptyOutsideGit) {
  TempDir dir;
  EXPECT_TRUE(staged_list(dir.path()).empty());
  dir.init_git();
  dir.write("a b.sh", "x");
  dir.write("gone.sh", "x");
  dir.git({"add", "-A"});
  dir.git({"commit", "-qm", "x"});
  dir.write("new.sh", "x");
  dir.git({"rm", "-q", "gone.sh"});
  dir.write("a b.sh", "y");
  dir.git({"add", "-A"});
  // Added and modified files are listed and the removed gone.sh is not; a name with a space stays
  // one entry.
  EXPECT_EQ(staged_list(dir.path()), (std::vector<std::string>{"a b.sh", "new.sh"}));
}

}  // namespace
}  // namespace tarnwick
