/*
 * Builds the LoadedConfig for a configuration file in two phases, so that git's answer can arrive
 * late. begin_load_config makes the path absolute, starts `git rev-parse --show-toplevel` in the
 * configuration directory, reads the file, refuses JavaScript configurations, parses the file and
 * resolves the rule packs. It then fills the remaining fields, using the directory above the
 * configuration directory as a provisional project root. PendingConfig::finish waits for git and
 * refills only when git reports a different root. resolve_config and load_config_from_text do the
 * same work in one step for a text that is already in hand.
 */
#include "core/config/load_config.h"

#include <fmt/format.h>

#include <set>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/git.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/rules/engine_root.h"
#include "core/rules/resolve_packs.h"

namespace tarnwick {

namespace {

// These defaults are used only when the key is absent: a written exts = [] yields an empty set,
// unlike roots, where an empty list also means "src".
const std::vector<std::string> kDefaultExtensions = {".ts", ".tsx", ".astro"};
const std::vector<std::string> kDefaultSkipDirs = {"node_modules", "dist", "tests"};
const std::set<std::string> kDefaultGatedSeverities = {"critical", "high"};

UxChoice to_choice(const UxSetting& setting) {
  switch (setting.kind) {
    case UxSetting::Kind::flag:
      return {UxChoice::Kind::flag, setting.flag, {}};
    case UxSetting::Kind::text:
      return {UxChoice::Kind::text, false, setting.text};
    case UxSetting::Kind::other:
      break;
  }
  // Settings of kind other fall through to a value-initialized UxChoice.
  return {};
}

// Fills the rule-pack fields of `config` (rules, ast_rule_dirs, disabled_ast_ids, ux_ast_ids,
// ux_ast_severities) from the pack choices of `raw`. This is the single place where pack
// resolution joins loading; its failure is the load's error.
std::expected<void, std::string> resolve_rule_packs(const RawConfig& raw, const std::string& engine,
                                                    LoadedConfig& config) {
  PackSelection selection;
  selection.baseline = raw.baseline;
  selection.stack = raw.stack;
  selection.rules = raw.rules;
  for (const auto& [name, setting] : raw.ux) selection.ux[name] = to_choice(setting);
  selection.ast_rules = raw.ast_rules;
  selection.ast_disable = raw.ast_disable;
  // resolve_packs receives config.config_dir, so every caller must set it first: resolve_config
  // does so through fill_from_raw, and begin_load_config sets it directly.
  selection.config_dir = config.config_dir;
  selection.engine_root = engine;
  std::expected<ResolvedPacks, std::string> resolved = resolve_packs(selection);
  if (!resolved) return std::unexpected(resolved.error());
  config.rules = std::move(resolved->rules);
  config.ast_rule_dirs = std::move(resolved->ast_rule_dirs);
  config.disabled_ast_ids = std::move(resolved->disabled_ast_ids);
  config.ux_ast_ids = std::move(resolved->ux_ast_ids);
  config.ux_ast_severities = std::move(resolved->ux_ast_severities);
  return {};
}

std::set<std::string> to_set(const std::vector<std::string>& list) {
  return {list.begin(), list.end()};
}

// The project root when git gives none (outside a repository, or without git): the directory
// above the configuration directory, which is the top for the usual .tarnwick layout.
std::string root_without_git(const std::string& config_dir) {
  // When parent_path yields nothing, the configuration directory itself is the root.
  return platform::parent_path(config_dir).value_or(config_dir);
}

const std::vector<std::string> kTopLevelQuery = {"rev-parse", "--show-toplevel"};

// The top level a finished `git rev-parse --show-toplevel` reports, when it reports one.
std::optional<std::string> top_level_from(platform::ProcessResult git) {
  std::optional<std::string> out = platform::git_answer(std::move(git));
  // An answer that is not valid UTF-8 is dropped, so the caller's fallback root is used instead.
  if (!out || !platform::is_valid_utf8(*out)) return std::nullopt;
  return std::string(platform::trim_unicode(*out));
}

// This is a plain substring search, so the words also count inside a TOML comment or string: `#
// export default` in a file without an extension leads to the legacy refusal.
bool mentions_module_export(std::string_view content) {
  return content.find("export default") != std::string_view::npos ||
         content.find("module.exports") != std::string_view::npos;
}

enum class FileForm { toml, legacy, by_content };

FileForm form_by_extension(std::string_view file_name) {
  std::optional<std::string> ext = config_extension(file_name);
  // Script extensions are refused whatever the content. A .toml file is parsed and is checked for
  // script words only if parsing fails. Any other or missing extension is judged by content.
  if (ext && (*ext == "js" || *ext == "mjs" || *ext == "cjs")) return FileForm::legacy;
  if (ext && *ext == "toml") return FileForm::toml;
  return FileForm::by_content;
}

}  // namespace

std::optional<std::string> config_extension(std::string_view file_name) {
  // Without this check ".." would give an empty extension, since its last dot is not at position
  // zero.
  if (file_name == "..") return std::nullopt;
  size_t dot = file_name.rfind('.');
  // A dot at position zero marks a hidden name such as ".tarnwick", which has no extension.
  // "config.TOML" gives "toml", and "config." gives an empty string.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(file_name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::string legacy_config_message(std::string_view path) {
  return fmt::format(
      "tarnwick: {} is a legacy JavaScript config; the engine reads TOML.\n"
      "  Run `tarnwick init` in the repo to migrate it to .tarnwick/config.toml, then remove the "
      "stale pre-commit hook block (re-run `tarnwick init` rewrites it).",
      path);
}

namespace {

// Everything of the loaded configuration except the rule packs.
void fill_from_raw(const RawConfig& raw, const std::string& engine, const std::string& config_dir,
                   const std::string& project_root, LoadedConfig& config) {
  config.project_root = platform::normalize_path(project_root);
  config.config_dir = platform::normalize_path(config_dir);

  // An absent roots list and an empty one both mean {"src"}.
  config.root_texts =
      raw.roots && !raw.roots->empty() ? *raw.roots : std::vector<std::string>{"src"};
  config.root_paths.clear();
  for (const std::string& root : config.root_texts) {
    // These paths depend on the project root, which is why finish refills when git reports another
    // root.
    config.root_paths.push_back(platform::join_normalized(config.project_root, root));
  }
  // The baseline file name is fixed; the raw baseline list selects packs and is not a path.
  config.baseline_path = platform::join_normalized(config.config_dir, "baseline.json");
  config.suppressions_path =
      platform::join_normalized(config.config_dir, raw.suppressions.value_or("suppressions.json"));
  config.fixtures_dirs = {raw.fixtures ? platform::join_normalized(config.config_dir, *raw.fixtures)
                                       : platform::join_path(engine, "rules/baseline/fixtures")};

  config.extensions = to_set(raw.exts.value_or(kDefaultExtensions));
  config.skip_dirs = to_set(raw.skip_dirs.value_or(kDefaultSkipDirs));
  // resolve_rule_packs assigns this field too, so it holds the value of whichever of the two runs
  // later.
  config.disabled_ast_ids = to_set(raw.ast_disable);
  // A missing [gate] table gates the two top severities everywhere; a present table means
  // exactly what it lists.
  config.file_severities = raw.gate ? to_set(raw.gate->file) : kDefaultGatedSeverities;
  config.staged_severities = raw.gate ? to_set(raw.gate->staged) : kDefaultGatedSeverities;

  config.checker_tables = raw.checkers;
  // An explicit 0 is kept; only an absent key gives 3.
  config.checker_concurrency = raw.checker_concurrency.value_or(3);
  config.ux = raw.ux;
}

}  // namespace

std::expected<LoadedConfig, std::string> resolve_config(const RawConfig& raw,
                                                        const std::string& config_dir,
                                                        const std::string& project_root) {
  LoadedConfig config;
  const std::string engine = engine_root();
  // This runs before pack resolution because that step reads config.config_dir, which this call
  // sets.
  fill_from_raw(raw, engine, config_dir, project_root, config);
  if (auto packs = resolve_rule_packs(raw, engine, config); !packs) {
    return std::unexpected(packs.error());
  }
  return config;
}

std::expected<PendingConfig, std::string> begin_load_config(const std::string& path) {
  std::string absolute = path;
  // A path is treated as relative unless it starts with '/'; a relative path is joined to the
  // working directory.
  if (!path.starts_with('/')) {
    std::expected<std::string, std::string> cwd = platform::current_dir();
    if (!cwd) return std::unexpected(fmt::format("tarnwick: cwd unavailable: {}", cwd.error()));
    absolute = platform::join_path(*cwd, path);
  }
  // The lossy UTF-8 text is only for messages; file access keeps the raw bytes of absolute.
  const std::string shown = platform::lossy_utf8(absolute);

  if (!platform::is_regular_file(absolute)) {
    return std::unexpected(fmt::format("tarnwick: config not found: {}", shown));
  }
  const std::string config_dir = platform::parent_path(absolute).value_or(".");
  PendingConfig pending;
  // git answers in a few milliseconds of its own; meanwhile the file is read and the rule packs
  // (which compile every active rule) are resolved, since neither depends on the project root.
  pending.git_dir_ = platform::normalize_path(config_dir);
  // git is started before the file is read, so it runs while the rest of loading happens; its
  // answer is read only in finish.
  pending.git_ = platform::start_git(kTopLevelQuery, pending.git_dir_);

  std::expected<std::string, std::string> content = platform::read_file(absolute);
  if (content && !platform::is_valid_utf8(*content)) {
    // Invalid UTF-8 is reported through the same read-error message, for example "tarnwick: read
    // config /x/c.toml: file is not valid UTF-8 text".
    content = std::unexpected(std::string("file is not valid UTF-8 text"));
  }
  if (!content) {
    return std::unexpected(fmt::format("tarnwick: read config {}: {}", shown, content.error()));
  }

  FileForm form = form_by_extension(platform::file_name(absolute));
  if (form == FileForm::legacy ||
      (form == FileForm::by_content && mentions_module_export(*content))) {
    return std::unexpected(legacy_config_message(shown));
  }
  std::expected<RawConfig, std::string> raw = parse_raw_config(*content);
  if (!raw) {
    // A script that happens to be named .toml still gets the migration hint.
    if (mentions_module_export(*content)) return std::unexpected(legacy_config_message(shown));
    return std::unexpected(fmt::format("tarnwick: parse config {}: {}", shown, raw.error()));
  }
  pending.raw_ = std::move(*raw);
  pending.config_dir_ = platform::lossy_utf8(config_dir);
  // This is set ahead of resolve_rule_packs, which reads it; fill_from_raw only runs afterwards
  // here.
  pending.config_.config_dir = platform::normalize_path(pending.config_dir_);
  pending.engine_ = engine_root();
  if (auto packs = resolve_rule_packs(pending.raw_, pending.engine_, pending.config_); !packs) {
    return std::unexpected(packs.error());
  }
  // The provisional root is the parent of the normalised configuration directory, the same
  // fallback that finish uses when git gives no root.
  fill_from_raw(pending.raw_, pending.engine_, pending.config_dir_,
                platform::lossy_utf8(root_without_git(pending.git_dir_)), pending.config_);
  return pending;
}

PendingConfig::~PendingConfig() = default;

LoadedConfig PendingConfig::finish() && {
  const std::string root =
      platform::lossy_utf8(top_level_from(git_.finish()).value_or(root_without_git(git_dir_)));
  // The roots are compared in normalised form. When they are equal, as in the usual layout, the
  // provisional configuration is returned without a refill. A refill leaves the rules and AST rule
  // directories as they are, since fill_from_raw does not touch them.
  if (platform::normalize_path(root) != config_.project_root) {
    fill_from_raw(raw_, engine_, config_dir_, root, config_);
  }
  return std::move(config_);
}

std::expected<LoadedConfig, std::string> load_config(const std::string& path) {
  std::expected<PendingConfig, std::string> pending = begin_load_config(path);
  if (!pending) return std::unexpected(pending.error());
  return std::move(*pending).finish();
}

std::expected<LoadedConfig, std::string> load_config_from_text(std::string_view text) {
  // git runs synchronously in the working directory. Without an answer, the working directory is
  // the root, or "." when even that is unavailable.
  const std::string project_root =
      top_level_from(platform::start_git(kTopLevelQuery, ".").finish())
          .value_or(platform::lossy_utf8(platform::current_dir().value_or(".")));
  std::expected<RawConfig, std::string> raw = parse_raw_config(text);
  if (!raw) return std::unexpected(fmt::format("tarnwick: parse config: {}", raw.error()));
  // The configuration directory is ".", so relative suppressions and fixtures paths are joined to
  // ".".
  return resolve_config(*raw, ".", project_root);
}

}  // namespace tarnwick
