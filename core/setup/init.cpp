#include "core/setup/init.h"

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <variant>

#include "core/platform/files.h"
#include "core/platform/git.h"
#include "core/platform/paths.h"
#include "core/setup/agent_hooks.h"
#include "core/setup/git_hook.h"
#include "core/setup/legacy_migration.h"
#include "core/setup/scaffold.h"
#include "core/setup/setup_commands.h"
#include "core/setup/skills.h"
#include "core/setup/stack_detect.h"

namespace tarnwick {
namespace {

using platform::join_path;

struct NoMigration {};
struct MigrationDone {
  std::string legacy;
  std::vector<std::string> legacy_rules;
};
struct MigrationFailed {
  std::string legacy;
  std::string reason;
};
using Migration = std::variant<NoMigration, MigrationDone, MigrationFailed>;

Migration migrate(const std::string& dir, const std::string& config_file) {
  std::optional<std::string> legacy = find_legacy_config(dir);
  if (!legacy) return NoMigration{};
  std::expected<Migrated, std::string> migrated = migrate_legacy_config(*legacy, config_file);
  if (!migrated) return MigrationFailed{*legacy, migrated.error()};
  return MigrationDone{*legacy, std::move(migrated->legacy_rules)};
}

std::expected<void, std::string> make_dirs(const std::string& path) {
  if (auto made = platform::make_dirs(path); !made) {
    return std::unexpected(fmt::format("mkdir {}: {}", path, made.error()));
  }
  return {};
}

// Writes `content` to `path` unless a file is there already.
std::expected<void, std::string> write_once(const std::string& path, std::string_view content,
                                            std::string_view shown_as) {
  if (platform::is_regular_file(path)) return {};
  if (auto written = platform::write_file_atomic(path, content); !written) {
    return std::unexpected(fmt::format("write {}: {}", shown_as, written.error()));
  }
  return {};
}

// Writes the configuration directory of the project in `dir`: the rule and fixture directories, the
// configuration file (when `fresh_config`), and the suppressions and dependency-cruiser files
// unless they exist. Detects the checkers once the directories exist, so `layout` is complete
// afterwards.
std::expected<void, std::string> write_config_dir(const std::string& dir,
                                                  const std::string& config_dir,
                                                  ProjectLayout& layout, bool fresh_config) {
  // Creates the target and configuration directories too when they are missing.
  if (auto made = make_dirs(join_path(config_dir, "rules/ast")); !made) return made;
  layout.checkers = detect_checkers(dir);
  const std::string config_file = join_path(config_dir, "config.toml");
  if (fresh_config) {
    if (auto written = platform::write_file_atomic(config_file, fresh_config_text(layout));
        !written) {
      return std::unexpected(fmt::format("write {}: {}", config_file, written.error()));
    }
  }
  if (auto made = make_dirs(join_path(config_dir, "fixtures/src")); !made) return made;
  if (auto written = write_once(join_path(config_dir, "suppressions.json"),
                                empty_suppressions_text(), "suppressions.json");
      !written) {
    return written;
  }
  if (layout.checkers.contains("depcruise")) {
    const std::string depcruise = join_path(config_dir, "depcruise.cjs");
    return write_once(depcruise, kDepcruiseRules, depcruise);
  }
  return {};
}

// Gives a new project's fixtures directory what the rule-engine self-test proves the engine
// with: the trigger of the canary AST rule and the recorded checker outputs with their expected
// records. A file already there (the project's own, or an earlier init's) is kept. Like the
// skills copy this cannot stop init: a fixture that did not arrive is named by the self-test.
void seed_fixtures(const std::string& engine, const std::string& config_dir) {
  const std::string from = join_path(engine, "rules/baseline/fixtures");
  const std::string to = join_path(config_dir, "fixtures");
  auto copy_new = [](const std::string& source, const std::string& target) {
    if (platform::is_regular_file(source) &&
        platform::file_kind(target, platform::Follow::no) == platform::FileKind::none) {
      (void)platform::copy_file(source, target);
    }
  };
  copy_new(join_path(from, "tarnwick-canary.invalid.ts"),
           join_path(to, "tarnwick-canary.invalid.ts"));
  const std::string outputs = join_path(from, "checker-outputs");
  std::expected<std::vector<platform::DirEntry>, std::string> entries = platform::list_dir(outputs);
  if (!entries || !make_dirs(join_path(to, "checker-outputs"))) return;
  for (const platform::DirEntry& entry : *entries) {
    if (entry.kind != platform::FileKind::regular) continue;
    copy_new(join_path(outputs, entry.name), join_path(to, "checker-outputs/" + entry.name));
  }
}

// The hook status of the summary. Outside a git repository the hook is skipped; any other
// reason the installer gives (hooks switched off, a hook another manager owns, a file that cannot
// be written) is shown, so the user learns the gate will not run on commits.
std::string install_git_hook(const std::string& dir) {
  std::expected<HookInstall, HookFailure> hook = install_pre_commit_hook(dir);
  if (hook) return hook->status;
  if (!platform::git_output({"rev-parse", "--git-dir"}, dir)) return "skipped (not a git repo)";
  return "skipped — " + describe(hook.error());
}

// Takes stale tarnwick hooks out of the project's own .claude/settings.json; init never writes
// hook entries there (the user-level settings carry them).
std::expected<std::string, std::string> prune_project_settings(const std::string& dir,
                                                               const std::string& engine,
                                                               const platform::Writer& err) {
  const std::string path = join_path(dir, ".claude/settings.json");
  if (!platform::is_regular_file(path)) return "not written (global hooks enforce)";
  std::expected<PruneResult, std::string> pruned = prune_settings_file(path, engine, {});
  if (!pruned) return std::unexpected(pruned.error());
  if (pruned->status == "removed") return "pruned stale tarnwick hooks";
  if (pruned->status == "invalid-json") {
    err.write(fmt::format("\ntarnwick: {} is not valid JSON — left untouched\n", path));
    return "invalid-json (untouched)";
  }
  return "no tarnwick hooks (untouched)";
}

void report_migration(const Migration& migration, bool config_existed,
                      const std::string& config_dir, const std::string& config_file,
                      const platform::Writer& out, const platform::Writer& err) {
  const std::string scaffolded = fmt::format("tarnwick: scaffolded {}/\n", config_dir);
  if (const auto* done = std::get_if<MigrationDone>(&migration)) {
    out.write(
        fmt::format("tarnwick: migrated legacy JS config {} → {}\n", done->legacy, config_file));
    if (!done->legacy_rules.empty()) {
      err.write(fmt::format(
          "tarnwick: WARNING — dropped {} legacy JS rule pack(s) the native engine cannot "
          "execute: {} — re-author each as a JSON regex rule pack and list it in `rules = [...]` "
          "in config.toml\n",
          done->legacy_rules.size(), fmt::join(done->legacy_rules, ", ")));
    }
    err.write(fmt::format(
        "tarnwick: legacy {} is now unused — delete it (the pre-commit hook was rewritten to read "
        "config.toml)\n",
        done->legacy));
  } else if (const auto* failed = std::get_if<MigrationFailed>(&migration)) {
    err.write(fmt::format(
        "tarnwick: WARNING — found legacy config {} but could not migrate it: {} — scaffolded a "
        "fresh config instead; reconcile your old settings manually\n",
        failed->legacy, failed->reason));
    out.write(scaffolded);
  } else if (config_existed) {
    err.write(
        fmt::format("\ntarnwick: {} already exists — preserved (not overwritten)\n", config_file));
  } else {
    out.write(scaffolded);
  }
}

// The steps of init up to the summary; the error is the text of a failure that ends init.
std::expected<InitSummary, std::string> scaffold(const std::string& dir,
                                                 const platform::Writer& out,
                                                 const platform::Writer& err,
                                                 const std::string& home) {
  const std::string config_dir = join_path(dir, ".tarnwick");
  const std::string config_file = join_path(config_dir, "config.toml");

  // An existing configuration is never replaced, by a migration or a fresh file.
  const bool config_existed = platform::is_regular_file(config_file);
  const Migration migration = config_existed ? Migration{} : migrate(dir, config_file);

  const bool fresh_config = !config_existed && !std::holds_alternative<MigrationDone>(migration);

  InitSummary summary;
  ProjectLayout& layout = summary.layout;
  DetectedRoots roots = detect_roots(dir);
  layout.roots = roots.roots;
  layout.exts = detect_extensions(dir, layout.roots);
  layout.skip_dirs = detect_skip_dirs(dir);

  if (auto written = write_config_dir(dir, config_dir, layout, fresh_config); !written) {
    return std::unexpected(written.error());
  }
  const std::string engine = absolute_engine_root();
  seed_fixtures(engine, config_dir);

  summary.hook_status = install_git_hook(dir);
  // Skills the user has already stay as they are; how the copy went is not init's concern.
  (void)copy_skills(skills_source_dir(engine), skills_dest_dir(home), SkillCopy::keep_existing);
  for (const AgentInstallResult& result : install_agent_hooks(home, engine, std::nullopt)) {
    summary.agent_hooks.emplace_back(result.label, result.status);
  }

  if (auto written = platform::write_file_atomic(join_path(config_dir, "convention-sources.json"),
                                                 convention_sources_text(dir));
      !written) {
    return std::unexpected(fmt::format("write convention-sources.json: {}", written.error()));
  }
  std::expected<std::string, std::string> settings = prune_project_settings(dir, engine, err);
  if (!settings) return std::unexpected(settings.error());
  summary.settings_status = std::move(*settings);

  report_migration(migration, config_existed, config_dir, config_file, out, err);
  if (roots.none_found) {
    err.write(
        "tarnwick: WARNING — no source roots detected; defaulting to [\"src\"] — review "
        "manually\n");
  }
  return summary;
}

}  // namespace

int run_init(const std::string& dir, const platform::Writer& out, const platform::Writer& err,
             const std::string& home) {
  std::expected<InitSummary, std::string> summary = scaffold(dir, out, err, home);
  if (!summary) {
    err.write(fmt::format("tarnwick: init failed: {}\n", summary.error()));
    return 1;
  }
  out.write(summary_text(*summary));
  return 0;
}

}  // namespace tarnwick
