#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "tests/e2e/gate_fixture.h"

namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The TypeScript project in tests/fixtures/ts-project, checked through tarnwick by the real,
// pinned compiler and npm checkers (its node_modules is tests/tools/node_modules). It holds two
// type errors (one with a four-line explanation), an unused file and export, a duplicated export,
// a block copied between orders.ts and prices.ts, an import from src/ui into src/db that a rule
// forbids (and one that an informational rule only notes), and an expression typed any.
class JsProject : public GateRepo {
 protected:
  void SetUp() override {
    GateRepo::SetUp();
    copy_tree(std::string(TARNWICK_SOURCE_DIR) + "/tests/fixtures/ts-project", "");
    link_tools();
  }

  void copy_tree(const std::string& from, const std::string& rel) const {
    auto entries = platform::list_dir(from);
    ASSERT_TRUE(entries) << entries.error();
    for (const platform::DirEntry& e : *entries) {
      std::string source = platform::join_path(from, e.name);
      std::string target = rel.empty() ? e.name : rel + "/" + e.name;
      if (e.kind == platform::FileKind::directory) {
        copy_tree(source, target);
      } else {
        repo_.write(target, platform::read_file(source).value_or(""));
      }
    }
  }

  void link_tools() const {
    const std::string tools = std::string(TARNWICK_SOURCE_DIR) + "/tests/tools/node_modules";
    ASSERT_EQ(::symlink(tools.c_str(), repo_.file("node_modules").c_str()), 0);
  }

  void stage_sources() const { repo_.git({"add", "src"}); }

  RunResult staged() const { return run({"--staged"}); }

  std::string warning(std::string_view text) const {
    return "⚠ TARNWICK: " + std::string(text) + "\n";
  }
};

// Last modification time of a file, to the nanosecond.
std::pair<long, long> modified(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {-1, -1};
  return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

TEST_F(JsProject, TscBlocksOnTypeErrorsAndReusesItsBuildInfoFile) {
  write_config("[checkers.tsc]\n");
  stage_sources();
  RunResult first = staged();
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_THAT(first.err, HasSubstr("tsc-TS2322\x1b[0m \x1b[2msrc/orders.ts:8"));
  EXPECT_THAT(first.err, HasSubstr("tsc-TS2322\x1b[0m \x1b[2msrc/ui/view.ts:4"));
  // The explanation below an error continues its message.
  EXPECT_THAT(first.err, HasSubstr("to type 'Handler'. Types of para\n"));
  EXPECT_THAT(first.err, Not(HasSubstr("TARNWICK: tsc")));

  const std::string build_info = repo_.file(".tarnwick/cache/tsc-tsconfig.json.tsbuildinfo");
  ASSERT_TRUE(platform::exists(build_info));
  const auto written = modified(build_info);
  const std::string content = repo_.read(".tarnwick/cache/tsc-tsconfig.json.tsbuildinfo");

  // Nothing changed: the compiler answers from the build-info file and leaves it as it was.
  RunResult second = staged();
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, first.err);
  EXPECT_EQ(modified(build_info), written);
  EXPECT_EQ(repo_.read(".tarnwick/cache/tsc-tsconfig.json.tsbuildinfo"), content);

  // A fixed file: the error goes and the build-info file is brought up to date.
  stage("src/ui/view.ts",
        "import { loadRow } from \"../db/store.js\";\n\n"
        "export function renderOrder(total: number): string {\n"
        "  return loadRow(total);\n"
        "}\n");
  RunResult third = staged();
  EXPECT_EQ(third.status, 1);
  EXPECT_THAT(third.err, Not(HasSubstr("src/ui/view.ts:4")));
  EXPECT_THAT(third.err, HasSubstr("src/orders.ts:8"));
  EXPECT_NE(repo_.read(".tarnwick/cache/tsc-tsconfig.json.tsbuildinfo"), content);
}

TEST_F(JsProject, TscCompilerWideErrorAndSearchPathCompiler) {
  ASSERT_EQ(::unlink(repo_.file("node_modules").c_str()), 0);  // the compiler is on PATH only
  write_config("[checkers.tsc]\nincremental = false\n");
  repo_.write("tsconfig.json", "{\"extends\": \"./tsconfig.base.json\", \"include\": [\"src\"]}\n");
  stage_sources();
  RunResult r = staged();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(warning("tsc: tsc: using PATH binary (version not pinned — "
                                       "results may differ from CI)")));
  EXPECT_THAT(r.err,
              HasSubstr(warning("tsc: tsc(tsconfig.json) failed: TS5083: Cannot read file '" +
                                repo_.file("tsconfig.base.json") + "'.")));
  EXPECT_FALSE(platform::exists(repo_.file(".tarnwick/cache/tsc-tsconfig.json.tsbuildinfo")));
  EXPECT_THAT(repo_.read(".tarnwick/cache/checker-health.json"),
              HasSubstr("\"lastError\": \"tsc(tsconfig.json) failed: TS5083"));
}

TEST_F(JsProject, KnipFindsUnusedFilesAndExports) {
  write_config("[checkers.knip]\n");
  stage_sources();
  RunResult r = staged();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("knip-files\x1b[0m \x1b[2msrc/old.ts:1"));
  EXPECT_THAT(r.err, HasSubstr("unused file: src/old.ts"));
  EXPECT_THAT(r.err, HasSubstr("knip-exports\x1b[0m \x1b[2msrc/orders.ts:8"));
  EXPECT_THAT(r.err, HasSubstr("unused exports: sample"));
  EXPECT_THAT(r.err, HasSubstr("knip-duplicates\x1b[0m \x1b[2msrc/util.ts:1"));
  EXPECT_THAT(r.err, Not(HasSubstr("TARNWICK: knip")));
}

TEST_F(JsProject, JscpdReportsTheCloneOnTheSideInTheRun) {
  write_config("[checkers.jscpd]\n");
  repo_.git({"add", "src/prices.ts", "src/index.ts"});
  RunResult staged_run = staged();
  EXPECT_EQ(staged_run.status, 1) << staged_run.err;
  EXPECT_THAT(staged_run.err, HasSubstr("jscpd-clone\x1b[0m \x1b[2msrc/prices.ts:3"));
  EXPECT_THAT(staged_run.err, HasSubstr("duplicates src/orders.ts:15-23 (9 lines)"));

  RunResult full = run({"scan", "--scope", "repo"});
  EXPECT_EQ(full.status, 1) << full.err;
  EXPECT_THAT(full.err, HasSubstr("jscpd-clone\x1b[0m \x1b[2msrc/orders.ts:15"));
  EXPECT_THAT(full.err, HasSubstr("duplicates src/prices.ts:3-11 (9 lines)"));

  // A commit that touches neither copy is not blamed for the clone.
  repo_.git({"reset", "-q"});
  repo_.git({"add", "src/index.ts"});
  RunResult other = staged();
  EXPECT_THAT(other.err, Not(HasSubstr("jscpd-clone")));
}

TEST_F(JsProject, DepcruiseBlocksOnErrorRulesOnly) {
  write_config("[checkers.depcruise]\n");
  stage_sources();
  RunResult r = staged();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("depcruise-no-ui-to-db\x1b[0m \x1b[2msrc/ui/view.ts:1"));
  EXPECT_THAT(r.err, HasSubstr("src/ui/view.ts → src/db/store.ts violates no-ui-to-db"));
  EXPECT_THAT(r.err, Not(HasSubstr("note-orders-to-ui")));

  // A rules file dependency-cruiser cannot load: it prints no JSON, and the run says so.
  repo_.write(".dependency-cruiser.cjs",
              "module.exports = { forbidden: [ { name: 'x', from: 3 } ] };\n");
  RunResult broken = staged();
  EXPECT_EQ(broken.status, 0) << broken.err;
  EXPECT_THAT(broken.err, HasSubstr("⚠ TARNWICK: depcruise: depcruise JSON parse error: "));
}

// The audit's module graph is dependency-cruiser's result over the roots, run as the checker runs
// it: with the tool installed nothing is skipped.
TEST_F(JsProject, AuditReadsTheModuleGraphFromDependencyCruiser) {
  write_config("[checkers.depcruise]\n");
  RunResult r = run({"audit", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, Not(HasSubstr("module graph skipped")));
  EXPECT_THAT(r.out, HasSubstr("single-consumer: src/"));
}

TEST_F(JsProject, TypeCoverageFindsTheImplicitAny) {
  write_config("[checkers.type-coverage]\n");
  stage_sources();
  RunResult r = staged();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("type-coverage-uncovered\x1b[0m \x1b[2msrc/db/store.ts:2"));
  EXPECT_THAT(r.err, HasSubstr("implicitly any: raw"));
  EXPECT_THAT(r.err, Not(HasSubstr("TARNWICK: type-coverage")));
}

}  // namespace
}  // namespace tarnwick::e2e
