/*
 * End-to-end tests of the install-skills command. The fixture runs tarnwick with one temporary
 * directory as HOME and the working directory, and another as the engine root whose skills/
 * subtree is the source. It then reads back what landed under HOME's .claude/skills. The first
 * test steps through a plain run, a repeat and a --force run. The second plants symbolic links on
 * both sides and checks that none is followed out of the skill or written through.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

class InstallSkills : public ::testing::Test {
 protected:
  // Prepends the subcommand so callers pass only flags, and points HOME and TARNWICK_ENGINE_ROOT
  // at the two temporary directories.
  RunResult run(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "install-skills");
    return run_tarnwick(args, home_.path(),
                        {"HOME=" + home_.path(), "TARNWICK_ENGINE_ROOT=" + engine_.path()});
  }
  std::string installed(std::string_view rel) const {
    return platform::read_file(home_.file(".claude/skills/" + std::string(rel))).value_or("<none>");
  }

  TempDir home_;
  TempDir engine_;
};

TEST_F(InstallSkills, InstallsSkipsAndUpdatesWithoutMirroring) {
  EXPECT_EQ(run().out, "tarnwick: no skills to install\n");

  engine_.write("skills/gate/SKILL.md", "gate v1\n");
  engine_.write("skills/gate/refs/deep/notes.md", "notes v1\n");
  // A plain file directly under skills/ is not a skill directory, so only gate is reported and
  // loose.md is never copied.
  engine_.write("skills/loose.md", "not a skill\n");
  RunResult first = run();
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "tarnwick: skill gate — installed\n");
  EXPECT_EQ(installed("gate/SKILL.md"), "gate v1\n");
  EXPECT_EQ(installed("gate/refs/deep/notes.md"), "notes v1\n");
  EXPECT_FALSE(platform::exists(home_.file(".claude/skills/loose.md")));

  // Without --force, an installed skill is skipped and keeps its old content even though the
  // engine copy changed.
  engine_.write("skills/gate/SKILL.md", "gate v2\n");
  home_.write(".claude/skills/gate/mine.md", "the user's own\n");
  EXPECT_EQ(run().out, "tarnwick: skill gate — skipped\n");
  EXPECT_EQ(installed("gate/SKILL.md"), "gate v1\n");

  RunResult forced = run({"--force"});
  EXPECT_EQ(forced.out, "tarnwick: skill gate — updated\n");
  EXPECT_EQ(installed("gate/SKILL.md"), "gate v2\n");
  // The user's extra file survives the forced update, so updating is not mirroring: files absent
  // from the engine copy are kept.
  EXPECT_EQ(installed("gate/mine.md"), "the user's own\n");
}

TEST_F(InstallSkills, NeverFollowsLinksOutOfTheSkillNorWritesThroughLinks) {
  TempDir elsewhere;
  elsewhere.write("secret.txt", "outside\n");
  engine_.write("skills/gate/SKILL.md", "gate\n");
  engine_.write("skills/gate/shared/common.md", "common\n");
  // The relative link stays inside the skill and is installed as a regular file holding its
  // target's text. The two absolute links lead out of the engine tree and must leave nothing
  // behind.
  ASSERT_EQ(::symlink("shared/common.md", engine_.file("skills/gate/alias.md").c_str()), 0);
  ASSERT_EQ(
      ::symlink(elsewhere.file("secret.txt").c_str(), engine_.file("skills/gate/leak.txt").c_str()),
      0);
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), engine_.file("skills/gate/leakdir").c_str()), 0);

  // A link in the user's copy must not carry the update into the file it points at.
  elsewhere.write("victim.md", "untouched\n");
  home_.mkdir(".claude/skills/gate");
  ASSERT_EQ(::symlink(elsewhere.file("victim.md").c_str(),
                      home_.file(".claude/skills/gate/SKILL.md").c_str()),
            0);

  // --force is needed because HOME already holds a gate directory. Its SKILL.md is a link to
  // victim.md, which has to be replaced by a regular file, not written through.
  RunResult r = run({"--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "tarnwick: skill gate — updated\n");
  EXPECT_EQ(installed("gate/alias.md"), "common\n");
  EXPECT_EQ(platform::file_kind(home_.file(".claude/skills/gate/alias.md"), platform::Follow::no),
            platform::FileKind::regular);
  EXPECT_FALSE(platform::exists(home_.file(".claude/skills/gate/leak.txt")));
  EXPECT_FALSE(platform::exists(home_.file(".claude/skills/gate/leakdir")));
  EXPECT_EQ(platform::file_kind(home_.file(".claude/skills/gate/SKILL.md"), platform::Follow::no),
            platform::FileKind::regular);
  EXPECT_EQ(installed("gate/SKILL.md"), "gate\n");
  EXPECT_EQ(elsewhere.read("victim.md"), "untouched\n");
}

}  // namespace
}  // namespace tarnwick::e2e
