/*
 * Checks how TOML config text becomes a LoadedConfig: defaults, lexical path joining, lists turned
 * into sets, and how load_config finds the project root, detects legacy JavaScript configs and
 * words its failures. raw_of and resolved run the parse-then-resolve path with fixed directories,
 * so expected paths are literal strings. LoadConfigTest works in a private canonical temporary
 * directory and may run git init there. A pending load gives a provisional config first, guessed
 * from the file's location, and finish then settles it on git's top level.
 */
#include "core/config/load_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Set = std::set<std::string>;

// After recording a failure this returns an empty RawConfig, so the later checks still run.
RawConfig raw_of(std::string_view text) {
  auto raw = parse_raw_config(text);
  EXPECT_TRUE(raw) << raw.error();
  return raw.value_or(RawConfig{});
}

LoadedConfig resolved(std::string_view text, const std::string& config_dir = "/p/.tarnwick",
                      const std::string& project_root = "/p") {
  auto config = resolve_config(raw_of(text), config_dir, project_root);
  EXPECT_TRUE(config) << config.error();
  return config.value_or(LoadedConfig{});
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  // The previous value, if any, is kept and then restored or unset in the destructor. Only the
  // name pointer is stored, so the string it points to must outlive the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The engine root variable is set so that the default fixtures path is fixed: "/opt/tarnwick" plus
// "/rules/baseline/fixtures". Baseline and suppressions default under the config directory, roots
// default to "src" under the project root, and checker concurrency defaults to 3.
TEST(ResolveConfig, EmptyFileTakesEveryDefault) {
  ScopedEnv engine("TARNWICK_ENGINE_ROOT", "/opt/tarnwick");
  LoadedConfig c = resolved("");
  EXPECT_EQ(c.project_root, "/p");
  EXPECT_EQ(c.config_dir, "/p/.tarnwick");
  EXPECT_THAT(c.root_texts, ElementsAre("src"));
  EXPECT_THAT(c.root_paths, ElementsAre("/p/src"));
  EXPECT_EQ(c.baseline_path, "/p/.tarnwick/baseline.json");
  EXPECT_EQ(c.suppressions_path, "/p/.tarnwick/suppressions.json");
  EXPECT_THAT(c.fixtures_dirs, ElementsAre("/opt/tarnwick/rules/baseline/fixtures"));
  EXPECT_EQ(c.extensions, (Set{".ts", ".tsx", ".astro"}));
  EXPECT_EQ(c.skip_dirs, (Set{"node_modules", "dist", "tests"}));
  EXPECT_TRUE(c.disabled_ast_ids.empty());
  EXPECT_EQ(c.file_severities, (Set{"critical", "high"}));
  EXPECT_EQ(c.staged_severities, (Set{"critical", "high"}));
  EXPECT_TRUE(c.checker_tables.empty());
  EXPECT_EQ(c.checker_concurrency, 3u);
  EXPECT_TRUE(c.ux.empty());
}

// Relative roots join the project root, while suppressions and fixtures join the config directory.
// Absolute paths are kept. Normalisation collapses "//", "./" and trailing slashes but keeps "..",
// so "../sibling" gives "/p/../sibling". root_texts keep the raw spellings.
TEST(ResolveConfig, PathsAreJoinedAndNormalisedLexically) {
  LoadedConfig c = resolved(R"(
roots = ["src//app/", "/abs/lib", "./web", "../sibling"]
suppressions = "../shared/./suppressions.json"
fixtures = "./fixtures/"
)",
                            "/p/./.tarnwick/", "/p//");
  EXPECT_EQ(c.project_root, "/p");
  EXPECT_EQ(c.config_dir, "/p/.tarnwick");
  EXPECT_THAT(c.root_texts, ElementsAre("src//app/", "/abs/lib", "./web", "../sibling"));
  EXPECT_THAT(c.root_paths, ElementsAre("/p/src/app", "/abs/lib", "/p/web", "/p/../sibling"));
  EXPECT_EQ(c.suppressions_path, "/p/.tarnwick/../shared/suppressions.json");
  EXPECT_THAT(c.fixtures_dirs, ElementsAre("/p/.tarnwick/fixtures"));
  EXPECT_EQ(c.baseline_path, "/p/.tarnwick/baseline.json");

  EXPECT_EQ(resolved("suppressions = \"/etc/tarnwick/s.json\"").suppressions_path,
            "/etc/tarnwick/s.json");
}

// Empty exts and skipDirs arrays stay empty, but an empty roots array falls back to the default.
// Duplicates collapse in the sets, and a concurrency of 0 is kept. A checker table with no keys is
// stored as "{}".
TEST(ResolveConfig, ListsBecomeSetsAndEmptyListsKeepTheirMeaning) {
  LoadedConfig c = resolved(R"(
roots = []
exts = []
skipDirs = []
astDisable = ["a", "b", "a"]
checkerConcurrency = 0
[gate]
file = ["critical", "critical"]
[ux]
a11y = "high"
[checkers.tsc]
)");
  EXPECT_THAT(c.root_texts, ElementsAre("src"));  // an empty roots array counts as absent
  EXPECT_TRUE(c.extensions.empty());              // an empty exts array selects no file
  EXPECT_TRUE(c.skip_dirs.empty());
  EXPECT_EQ(c.disabled_ast_ids, (Set{"a", "b"}));
  EXPECT_EQ(c.file_severities, (Set{"critical"}));
  EXPECT_TRUE(c.staged_severities.empty());  // a present [gate] without `staged` gates nothing
  EXPECT_EQ(c.checker_concurrency, 0u);
  EXPECT_EQ(c.checker_tables.at("tsc"), "{}");
  EXPECT_EQ(c.ux.at("a11y"), UxSetting::of_text("high"));
}

// The result is the lowercased text after the last dot, and a trailing dot gives an empty string.
// A name with no dot, or whose only dots are at its start (".toml", ".."), gives nothing.
TEST(ConfigExtension, TextAfterTheLastDot) {
  struct Case {
    const char* name;
    std::optional<std::string> ext;
  } cases[] = {
      {"config.toml", "toml"},  {"config.MJS", "mjs"}, {"a.b.Cjs", "cjs"}, {".toml", std::nullopt},
      {"config", std::nullopt}, {"..", std::nullopt},  {"config.", ""},    {".a.js", "js"},
  };
  for (const Case& c : cases) EXPECT_EQ(config_extension(c.name), c.ext) << c.name;
}

// The message has two lines, and the second is indented by two spaces.
TEST(LegacyMessage, TwoLinesWithThePath) {
  EXPECT_EQ(legacy_config_message("/r/.tarnwick/config.mjs"),
            "tarnwick: /r/.tarnwick/config.mjs is a legacy JavaScript config; the engine reads "
            "TOML.\n  Run `tarnwick init` in the repo to migrate it to .tarnwick/config.toml, then "
            "remove the stale pre-commit hook block (re-run `tarnwick init` rewrites it).");
}

// A private directory; canonical so that git's answers compare equal.
class LoadConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::make_temp_dir("tarnwick-config-");
    ASSERT_TRUE(dir) << dir.error();
    dir_ = platform::canonical_path(*dir).value_or(*dir);
  }
  void TearDown() override { platform::remove_tree(dir_); }

  // The helper creates any missing parent directories, writes the file atomically and returns the
  // full path.
  std::string write(std::string_view rel, std::string_view content) {
    std::string path = platform::join_path(dir_, rel);
    EXPECT_TRUE(platform::make_dirs(*platform::parent_path(path)));
    EXPECT_TRUE(platform::write_file_atomic(path, content));
    return path;
  }

  std::string dir_;
};

// With no repository around the file, the project root is the parent of the directory holding the
// config, and roots resolve against that parent.
TEST_F(LoadConfigTest, OutsideGitTheProjectRootIsAboveTheConfigDirectory) {
  std::string path = write("proj/.tarnwick/config.toml", "roots = [\"app\"]\n");
  auto c = load_config(path);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->project_root, dir_ + "/proj");
  EXPECT_EQ(c->config_dir, dir_ + "/proj/.tarnwick");
  EXPECT_THAT(c->root_paths, ElementsAre(dir_ + "/proj/app"));
}

// Inside a repository the project root is git's top level, while config_dir stays the file's own
// directory.
TEST_F(LoadConfigTest, InsideGitTheProjectRootIsTheTopLevel) {
  platform::ProcessResult init = platform::run_process({{"git", "init", "-q", dir_}, "", {}});
  ASSERT_TRUE(init.ok()) << init.err;
  // Deeper than the usual layout, so the fallback would give a different answer.
  std::string path = write("packages/web/cfg/tarnwick.toml", "");
  auto c = load_config(path);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->project_root, dir_);
  EXPECT_EQ(c->config_dir, dir_ + "/packages/web/cfg");
}

// The provisional root is the parent of the config's directory, packages/web, with roots resolved
// against it. After finish, called on the moved pending value, both the root and the root paths
// follow git's top level.
TEST_F(LoadConfigTest, PendingLoadGuessesTheRootAboveAndFinishesWithGits) {
  platform::ProcessResult init = platform::run_process({{"git", "init", "-q", dir_}, "", {}});
  ASSERT_TRUE(init.ok()) << init.err;
  std::string path =
      write("packages/web/cfg/tarnwick.toml", "roots = [\"app\"]\nbaseline = [\"as-any\"]\n");
  auto pending = begin_load_config(path);
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_EQ(pending->provisional().project_root, dir_ + "/packages/web");
  EXPECT_THAT(pending->provisional().root_paths, ElementsAre(dir_ + "/packages/web/app"));
  LoadedConfig c = std::move(*pending).finish();
  EXPECT_EQ(c.project_root, dir_);
  EXPECT_THAT(c.root_paths, ElementsAre(dir_ + "/app")) << "paths follow the root git reports";
  EXPECT_EQ(c.config_dir, dir_ + "/packages/web/cfg");
  EXPECT_FALSE(c.rules.empty());
}

// The mjs, cjs and js extensions mark a config as legacy in any case and without reading it. A
// .toml file is legacy only when its text fails to parse as TOML. For other extensions the content
// test runs first, so an "export default" inside a TOML string still counts. A name with no
// extension and valid TOML loads. Each file is removed after its row.
TEST_F(LoadConfigTest, LegacyDetection) {
  struct Case {
    const char* name;
    const char* content;
    bool legacy;
  } cases[] = {
      {"config.mjs", "roots = [\"src\"]\n", true},  // the extension decides, content unread
      {"config.MJS", "", true},
      {"config.cjs", "", true},
      {"config.js", "", true},
      {"config.toml", "module.exports = { roots: ['src'] };\n", true},  // not TOML either
      {"config.toml", "fixtures = \"export default\"\n", false},        // valid TOML wins
      {"config.conf", "fixtures = \"export default\"\n", true},  // content test before parsing
      {"config", "roots = [\"src\"]\n", false},
  };
  for (const Case& c : cases) {
    std::string path = write(c.name, c.content);
    auto loaded = load_config(path);
    if (c.legacy) {
      ASSERT_FALSE(loaded) << c.name;
      EXPECT_EQ(loaded.error(), legacy_config_message(path)) << c.name;
    } else {
      EXPECT_TRUE(loaded) << c.name << ": " << loaded.error();
    }
    platform::remove_tree(path);
  }
}

// A missing file and a directory both give "config not found". Syntax and type errors give "parse
// config <path>:" followed by a line number. Text that is not UTF-8 gives a "read config" error.
TEST_F(LoadConfigTest, FailuresNameThePath) {
  std::string parse_error = write("bad.toml", "roots = [\"src\"\n");
  std::string mistyped = write("typed.toml", "roots = \"src\"\n");
  std::string not_utf8 = write("latin1.toml", "fixtures = \"caf\xe9\"\n");
  write("dir.toml/placeholder", "");

  auto r = load_config(dir_ + "/missing.toml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "tarnwick: config not found: " + dir_ + "/missing.toml");

  r = load_config(dir_ + "/dir.toml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "tarnwick: config not found: " + dir_ + "/dir.toml");

  r = load_config(parse_error);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), StartsWith("tarnwick: parse config " + parse_error + ": "));
  EXPECT_THAT(r.error(), HasSubstr("(line "));

  r = load_config(mistyped);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "tarnwick: parse config " + mistyped +
                           ": `roots` must be an array of strings, found string (line 1)");

  r = load_config(not_utf8);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "tarnwick: read config " + not_utf8 + ": file is not valid UTF-8 text");
}

// Without a path the error names no file, config_dir is ".", and the project root is an absolute
// path that the roots are joined against.
TEST(LoadConfigFromText, ParseFailureHasNoPath) {
  auto r = load_config_from_text("roots = 1\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "tarnwick: parse config: `roots` must be an array of strings, found integer "
            "(line 1)");

  auto ok = load_config_from_text("roots = [\"lib\"]\n");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->config_dir, ".");
  EXPECT_EQ(ok->baseline_path, "./baseline.json");
  ASSERT_EQ(ok->root_paths.size(), 1u);
  EXPECT_EQ(ok->root_paths[0], platform::join_normalized(ok->project_root, "lib"));
  EXPECT_THAT(ok->project_root, StartsWith("/"));
}

}  // namespace
}  // namespace tarnwick
