/*
 * End-to-end tests of `install-hooks` and of the hook it writes. SetUp commits a configuration
 * that gates critical and high findings in both scopes, plus one clean file. Installed hooks are
 * then exercised through real `git commit` runs, which find the binary through TARNWICK_BIN. The
 * tests cover hook paths from core.hooksPath and linked worktrees, and the refusals for disabled
 * hooks or hooks owned by a hook manager, including one direct call to install_pre_commit_hook.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/setup/git_hook.h"
#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

// A repository with a configuration, in which `install-hooks` runs and real commits go through
// the installed hook.
class GitHookInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.init_git();
    repo_.write(".tarnwick/config.toml",
                "roots = [\"src\"]\n"
                "baseline = [\"no-stubs\", \"as-any\"]\n"
                "[gate]\n"
                "file = [\"critical\", \"high\"]\n"
                "staged = [\"critical\", \"high\"]\n");
    repo_.write("src/ok.ts", "export const ok = 1;\n");
    repo_.git({"add", "."});
    repo_.git({"commit", "-q", "-m", "start"});
  }

  // An empty cwd means the repository top. The other tests pass a subdirectory or a worktree.
  RunResult install(const std::string& cwd = "") {
    return run_tarnwick({"install-hooks", "--config", repo_.file(".tarnwick/config.toml")},
                        cwd.empty() ? repo_.path() : cwd,
                        {"HOME=" + home_.path(), "TARNWICK_ENGINE_ROOT=" + engine_.path()});
  }

  // `git commit` as a person runs it: the hook finds the engine through TARNWICK_BIN.
  platform::ProcessResult commit(const std::string& dir, const std::string& message) {
    platform::ProcessRequest request;
    request.argv = {"git", "commit", "-q", "-m", message};
    request.cwd = dir;
    // The environment is given in full: a fixed git identity and GIT_CONFIG_NOSYSTEM keep the
    // commits independent of the machine's git setup.
    request.env = std::vector<std::string>{
        "PATH=" + platform::get_env("PATH").value_or("/usr/bin:/bin"),
        "HOME=" + home_.path(),
        std::string("TARNWICK_BIN=") + TARNWICK_BIN,
        "TARNWICK_ENGINE_ROOT=" + engine_.path(),
        "GIT_CONFIG_NOSYSTEM=1",
        "GIT_AUTHOR_NAME=Test",
        "GIT_AUTHOR_EMAIL=test@example.com",
        "GIT_COMMITTER_NAME=Test",
        "GIT_COMMITTER_EMAIL=test@example.com",
    };
    return platform::run_process(request);
  }

  // Returns only the permission bits, or 0 if stat fails, so a missing hook never equals 0755.
  static unsigned mode_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

  TempDir repo_;
  TempDir home_;
  TempDir engine_;  // no built-in AST rules: the gate needs nothing but git
};

TEST_F(GitHookInstall, InstalledHookBlocksASloppyCommitAndLetsACleanOneThrough) {
  const std::string hook = repo_.file(".git/hooks/pre-commit");
  RunResult first = install();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "tarnwick: pre-commit hook created (" + hook + ")\n");
  // The new hook is a bash shebang followed by kHookBlock and a newline.
  EXPECT_EQ(repo_.read(".git/hooks/pre-commit"),
            "#!/usr/bin/env bash\n" + std::string(kHookBlock) + "\n");
  EXPECT_EQ(mode_of(hook), 0755u);

  // The execute bit comes back even when nothing else changes.
  ASSERT_EQ(::chmod(hook.c_str(), 0644), 0);
  RunResult second = install();
  EXPECT_EQ(second.out, "tarnwick: pre-commit hook unchanged (" + hook + ")\n");
  EXPECT_EQ(mode_of(hook), 0755u);

  repo_.write("src/bad.ts", "export const a = (b as any);\n");
  repo_.git({"add", "src/bad.ts"});
  platform::ProcessResult blocked = commit(repo_.path(), "sloppy");
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_NE(blocked.err.find("as-any-cast"), std::string::npos) << blocked.err;
  // The rejected commit leaves HEAD at the single "start" commit.
  EXPECT_EQ(repo_.git({"rev-list", "--count", "HEAD"}), "1\n");

  repo_.write("src/bad.ts", "export const a = Number(b);\n");
  repo_.git({"add", "src/bad.ts"});
  platform::ProcessResult clean = commit(repo_.path(), "clean");
  EXPECT_EQ(clean.exit_code, 0) << clean.err;
  EXPECT_EQ(repo_.git({"rev-list", "--count", "HEAD"}), "2\n");
}

TEST_F(GitHookInstall, FollowsHooksPathAndLinkedWorktrees) {
  repo_.git({"config", "core.hooksPath", ".githooks"});
  // The relative hooksPath resolves against the repository top, even though install runs from src.
  RunResult r = install(repo_.file("src"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "tarnwick: pre-commit hook created (" + repo_.file(".githooks/pre-commit") + ")\n");
  repo_.git({"config", "--unset", "core.hooksPath"});

  // From a linked worktree the hook goes where git looks for it: the shared hooks directory.
  TempDir outside;
  const std::string tree = outside.file("tree");
  // The worktree checks out the committed configuration, so the config path inside it exists.
  repo_.git({"worktree", "add", "-q", tree});
  RunResult installed =
      run_tarnwick({"install-hooks", "--config", tree + "/.tarnwick/config.toml"}, tree,
                   {"HOME=" + home_.path(), "TARNWICK_ENGINE_ROOT=" + engine_.path()});
  ASSERT_EQ(installed.status, 0) << installed.err;
  // A linked worktree installs into the main repository's .git/hooks, the directory git uses for
  // hooks there.
  EXPECT_EQ(installed.out,
            "tarnwick: pre-commit hook created (" + repo_.file(".git/hooks/pre-commit") + ")\n");
  // value() throws if the write fails, which stops the test before it reaches the commit.
  platform::write_file_atomic(tree + "/src/bad.ts", "// TODO: implement\n").value();
  platform::ProcessRequest add;
  add.argv = {"git", "add", "src/bad.ts"};
  add.cwd = tree;
  ASSERT_TRUE(platform::run_process(add).ok());
  platform::ProcessResult blocked = commit(tree, "sloppy");
  EXPECT_EQ(blocked.exit_code, 1) << blocked.err;
  EXPECT_NE(blocked.err.find("no-stubs"), std::string::npos) << blocked.err;
}

TEST_F(GitHookInstall, RefusesWhereAHookCouldNeverRunOrBelongsToAHookManager) {
  // An empty hooksPath disables hooks entirely, so install exits 1 and writes no file.
  repo_.git({"config", "core.hooksPath", ""});
  RunResult off = install();
  EXPECT_EQ(off.status, 1);
  EXPECT_EQ(off.err,
            "tarnwick: tool: core.hooksPath is set to an empty value, so git runs no hooks — unset "
            "it (git config --unset core.hooksPath) or point it at a directory, then install "
            "again\n");
  EXPECT_FALSE(platform::exists(repo_.file(".git/hooks/pre-commit")));
  repo_.git({"config", "--unset", "core.hooksPath"});

  const std::string lefthook =
      "#!/bin/sh\n\nif [ \"$LEFTHOOK\" = \"0\" ]; then\n  exit 0\nfi\n\n"
      "call_lefthook()\n{\n  exec lefthook \"$@\"\n}\n\ncall_lefthook run \"pre-commit\" \"$@\"\n";
  // The installer recognizes this hook as a hook manager's script by its content, refuses, and
  // leaves it byte for byte as it was.
  repo_.write(".git/hooks/pre-commit", lefthook);
  RunResult managed = install();
  EXPECT_EQ(managed.status, 1);
  EXPECT_EQ(managed.err, "tarnwick: tool: pre-commit hook " + repo_.file(".git/hooks/pre-commit") +
                             " is managed by lefthook — add a pre-commit command to lefthook.yml "
                             "instead (pre-commit: commands: tarnwick: run: tarnwick --staged "
                             "--config .tarnwick/config.toml)\n");
  EXPECT_EQ(repo_.read(".git/hooks/pre-commit"), lefthook);

  // husky's generated hooks directory: the gate goes into .husky/pre-commit instead.
  repo_.git({"config", "core.hooksPath", ".husky/_"});
  // A hooksPath of .husky/_ is also refused, and no .husky directory is created.
  RunResult husky = install();
  EXPECT_EQ(husky.status, 1);
  EXPECT_EQ(husky.err, "tarnwick: tool: pre-commit hook " + repo_.file(".husky/_/pre-commit") +
                           " is managed by husky — add the line \"tarnwick --staged --config "
                           ".tarnwick/config.toml\" to .husky/pre-commit instead\n");
  EXPECT_FALSE(platform::exists(repo_.file(".husky")));

  TempDir plain;
  // Called directly on a directory outside any git repository, the installer returns a HookFailure
  // and leaves the directory empty.
  std::expected<HookInstall, HookFailure> outside = install_pre_commit_hook(plain.path());
  ASSERT_FALSE(outside);
  EXPECT_EQ(describe(outside.error()),
            "tool: git rev-parse --git-path hooks failed (not a git repository?)");
  EXPECT_TRUE(platform::list_dir(plain.path())->empty());
}

}  // namespace
}  // namespace tarnwick::e2e
