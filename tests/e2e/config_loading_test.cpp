/*
 * Runs the binary against configuration files in a fresh git repository and checks how it finds,
 * reads, parses and refuses them. Each refusal here gives status 2 and names the absolute path,
 * except under stats, which uses status 1. A configuration that loads, with no command word after
 * it, yields the unknown-command message. The tests use that message as proof that loading
 * succeeded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds the two-line text for script-style configurations; `path` is the absolute path the
// program reports.
std::string legacy_message(const std::string& path) {
  return "tarnwick: " + path +
         " is a legacy JavaScript config; the engine reads TOML.\n"
         "  Run `tarnwick init` in the repo to migrate it to .tarnwick/config.toml, then remove "
         "the stale pre-commit hook block (re-run `tarnwick init` rewrites it).\n";
}

class ConfigLoading : public ::testing::Test {
 protected:
  void SetUp() override { repo_.init_git(); }

  // A gate run against the configuration file `rel`, from the repository root.
  RunResult gate_with(const std::string& rel, const std::string& cwd = "") {
    // An empty cwd means the repository root.
    return run_tarnwick({"--staged", "--config", rel}, cwd.empty() ? repo_.path() : cwd);
  }

  TempDir repo_;
};

TEST_F(ConfigLoading, MissingFileAndDirectoryAreNotFound) {
  RunResult missing = gate_with(".tarnwick/config.toml");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "tarnwick: config not found: " + repo_.file(".tarnwick/config.toml") + "\n");

  // Writing a file inside it makes config.toml a directory, which gets the same not-found message
  // as a missing file.
  repo_.write(".tarnwick/config.toml/inner", "");
  RunResult directory = gate_with(repo_.file(".tarnwick/config.toml"));
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err,
            "tarnwick: config not found: " + repo_.file(".tarnwick/config.toml") + "\n");
}

TEST_F(ConfigLoading, RelativePathIsResolvedAgainstTheWorkingDirectory) {
  repo_.write(".tarnwick/config.toml", "");
  repo_.write("src/app/main.ts", "export const x = 1;\n");

  // A relative path is resolved against the working directory, not the repository root. From
  // src/app it names a file that is not there.
  RunResult from_sub = gate_with(".tarnwick/config.toml", repo_.file("src/app"));
  EXPECT_EQ(from_sub.status, 2);
  EXPECT_EQ(from_sub.err,
            "tarnwick: config not found: " + repo_.file("src/app/.tarnwick/config.toml") + "\n");

  // Going up two levels from src/app reaches the real file, which loads and then meets the
  // unknown-command message.
  RunResult from_sub_up =
      run_tarnwick({"--config", "../../.tarnwick/config.toml"}, repo_.file("src/app"));
  EXPECT_EQ(from_sub_up.err, "tarnwick: unknown command — run 'tarnwick --help'\n");
}

TEST_F(ConfigLoading, RelativePathNeedsAWorkingDirectory) {
  // The shell leaves the program in a directory that no longer exists.
  platform::ProcessRequest request;
  // The shell makes a directory, enters it and removes it, then execs the binary given as $0.
  // Resolving the relative c.toml then fails with ENOENT from the missing working directory.
  request.argv = {"sh", "-c",
                  "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" --staged --config c.toml",
                  TARNWICK_BIN};
  request.cwd = repo_.path();
  platform::ProcessResult r = platform::run_process(request);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "tarnwick: cwd unavailable: No such file or directory\n");
}

TEST_F(ConfigLoading, UnreadableFile) {
  // The lone byte 0xe9 is not UTF-8, so the whole file is refused before any parsing.
  repo_.write("latin1.toml", "fixtures = \"caf\xe9\"\n");
  RunResult not_utf8 = gate_with("latin1.toml");
  EXPECT_EQ(not_utf8.status, 2);
  EXPECT_EQ(not_utf8.err, "tarnwick: read config " + repo_.file("latin1.toml") +
                              ": file is not valid UTF-8 text\n");

  // A regular file whose read fails, whoever runs the test.
  RunResult io_error = gate_with("/proc/self/mem");
  EXPECT_EQ(io_error.status, 2);
  EXPECT_EQ(io_error.err, "tarnwick: read config /proc/self/mem: Input/output error\n");

  // root ignores the file's mode bits, so the permission case only runs for other users.
  if (::geteuid() != 0) {
    repo_.write("secret.toml", "");
    ASSERT_EQ(::chmod(repo_.file("secret.toml").c_str(), 0), 0);
    RunResult denied = gate_with("secret.toml");
    EXPECT_EQ(denied.status, 2);
    EXPECT_EQ(denied.err,
              "tarnwick: read config " + repo_.file("secret.toml") + ": Permission denied\n");
  }
}

TEST_F(ConfigLoading, ParseErrorsNameThePathAndTheProblem) {
  struct Case {
    const char* content;
    const char* problem;  // "" : any reader text
  };
  // Cases with an empty problem are TOML syntax errors. Their text comes from the reader and is
  // only checked for the path prefix and a "(line " marker. The others are type and range checks
  // with exact text: checkerConcurrency must fit in 0 to 2^32−1, so -1 and 2^32 are both refused.
  const Case cases[] = {
      {"roots = [\"src\"\n", ""},
      {"[gate\nfile = []\n", ""},
      {"roots = \"src\"\n", "`roots` must be an array of strings, found string (line 1)"},
      {"exts = [\".ts\", 1]\n", "`exts[1]` must be a string, found integer (line 1)"},
      {"astRules = false\n", "`astRules` must be a string, found boolean (line 1)"},
      {"checkerConcurrency = -1\n",
       "`checkerConcurrency` must be a whole number from 0 to 4294967295, found -1 (line 1)"},
      {"checkerConcurrency = 4294967296\n",
       "`checkerConcurrency` must be a whole number from 0 to 4294967295, found 4294967296 (line "
       "1)"},
      {"[gate]\nfile = [\"critical\"]\nseverity = [\"high\"]\n",
       "unexpected keys in table: severity, available keys: file, staged"},
  };
  const std::string path = repo_.file(".tarnwick/config.toml");
  for (const Case& c : cases) {
    repo_.write(".tarnwick/config.toml", c.content);
    RunResult r = gate_with(".tarnwick/config.toml");
    EXPECT_EQ(r.status, 2) << c.content;
    EXPECT_EQ(r.out, "") << c.content;
    if (*c.problem == '\0') {
      EXPECT_THAT(r.err, StartsWith("tarnwick: parse config " + path + ": ")) << c.content;
      EXPECT_THAT(r.err, HasSubstr("(line ")) << c.content;
    } else {
      EXPECT_EQ(r.err, "tarnwick: parse config " + path + ": " + c.problem + "\n") << c.content;
    }
  }
}

TEST_F(ConfigLoading, AcceptedEdgeValues) {
  // All of these load: an empty file, both bounds of checkerConcurrency, and empty arrays and
  // tables. Each ends at the unknown-command message.
  for (const char* content : {"", "checkerConcurrency = 0\n", "checkerConcurrency = 4294967295\n",
                              "skipdirs = 5\n[gate]\nfile = [\"critical\"]\n",
                              "roots = []\nexts = []\n[checkers.tsc]\n[ux]\ntaste = 3\n"}) {
    repo_.write(".tarnwick/config.toml", content);
    RunResult r = run_tarnwick({"--config", ".tarnwick/config.toml"}, repo_.path());
    EXPECT_EQ(r.status, 2) << content;
    EXPECT_EQ(r.err, "tarnwick: unknown command — run 'tarnwick --help'\n") << content;
  }
}

TEST_F(ConfigLoading, LegacyScriptConfigurations) {
  struct Case {
    const char* name;
    const char* content;
  };
  // Four cases are judged legacy by extension alone, without regard to case (.MJS), whatever they
  // hold. A .toml holding module.exports and a .conf holding "export default" inside valid TOML
  // are refused too.
  const Case cases[] = {
      {".tarnwick/config.mjs", "roots = [\"src\"]\n"},  // extension alone decides
      {".tarnwick/config.MJS", "export default { roots: ['src'] };\n"},
      {".tarnwick/config.cjs", ""},
      {".tarnwick/config.js", ""},
      {".tarnwick/config.toml", "module.exports = { roots: ['src'] };\n"},
      {".tarnwick/tarnwick.conf", "fixtures = \"export default\"\n"},
  };
  for (const Case& c : cases) {
    repo_.write(c.name, c.content);
    RunResult r = gate_with(c.name);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, legacy_message(repo_.file(c.name))) << c.name;
  }

  // A .toml file is parsed without looking for script words in valid TOML.
  repo_.write(".tarnwick/config.toml", "fixtures = \"export default\"\n");
  RunResult toml = run_tarnwick({"--config", ".tarnwick/config.toml"}, repo_.path());
  EXPECT_EQ(toml.err, "tarnwick: unknown command — run 'tarnwick --help'\n");
}

TEST_F(ConfigLoading, StatsReportsALoadFailureWithStatusOne) {
  // The same legacy file as above, but under stats the load failure gives status 1.
  repo_.write(".tarnwick/config.mjs", "");
  RunResult r = run_tarnwick({"stats", "--config", ".tarnwick/config.mjs"}, repo_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, legacy_message(repo_.file(".tarnwick/config.mjs")));
}

}  // namespace
}  // namespace tarnwick::e2e
