/*
 * Installs tarnwick's managed block into git's pre-commit hook. `hooks_dir` asks git where hooks
 * live and refuses an empty core.hooksPath. `install_pre_commit_hook` then reads any existing hook
 * and refuses one that a hook manager generated. `edit_hook_text` strips earlier blocks with
 * `without_blocks` and reinserts the current block with `with_block`. The file is rewritten
 * atomically only when its text changed, and it is set executable every time. Failures are tagged
 * io for filesystem errors and tool for git errors or refusals.
 */
#include "core/setup/git_hook.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/git.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"
#include "core/platform/text.h"

namespace tarnwick {

// The block does nothing outside a repository that has .tarnwick/config.toml. TARNWICK_BIN
// overrides the PATH lookup. GIT_DIR and GIT_WORK_TREE are cleared so the engine's own git calls
// resolve the repository from the root it is started in. Any engine failure exits 1, which blocks
// the commit.
const std::string_view kHookBlock =
    "# tarnwick-hook v1 BEGIN\n"
    "TARNWICK_ROOT=$(git rev-parse --show-toplevel 2>/dev/null)\n"
    "if [ -n \"$TARNWICK_ROOT\" ] && [ -f \"$TARNWICK_ROOT/.tarnwick/config.toml\" ]; then\n"
    "  TARNWICK_ENGINE=\"${TARNWICK_BIN:-$(command -v tarnwick)}\"\n"
    "  if [ -z \"$TARNWICK_ENGINE\" ]; then\n"
    "    echo \"tarnwick: engine not found on PATH (install tarnwick or set TARNWICK_BIN) — commit "
    "BLOCKED\" >&2\n"
    "    exit 1\n"
    "  fi\n"
    "  (cd \"$TARNWICK_ROOT\" && env -u GIT_DIR -u GIT_WORK_TREE \"$TARNWICK_ENGINE\" --staged "
    "--config \"$TARNWICK_ROOT/.tarnwick/config.toml\") || exit 1\n"
    "fi\n"
    "# tarnwick-hook v1 END";

namespace {

constexpr std::string_view kShebang = "#!/usr/bin/env bash\n";
constexpr std::string_view kCurrentMarker = "# tarnwick-hook v1 BEGIN";
// This command text is only quoted in the advice for hook managers. Its relative config path
// assumes the command runs from the repository root.
constexpr std::string_view kGateCommand = "tarnwick --staged --config .tarnwick/config.toml";

HookFailure io(std::string text) { return {HookFailureKind::io, std::move(text)}; }
HookFailure tool(std::string text) { return {HookFailureKind::tool, std::move(text)}; }

// Also true for the empty string.
bool only_space(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

std::string fresh_hook() { return fmt::format("{}{}\n", kShebang, kHookBlock); }

// Every earlier copy of the block (any version, with or without the hyphenated product word),
// then a block cut off after its BEGIN line, which takes the rest of the file with it.
std::string without_blocks(std::string text) {
  // Multiline mode lets ^ match at each line start, and dot-all lets .*? cross lines. Because the
  // match is lazy, two blocks are removed separately and the text between them is kept. The
  // trailing part eats the rest of the END line and its line feed.
  static const RE2 block(
      R"((?ms)^[ \t]*# tarn-?wick-hook v\d+ BEGIN.*?# tarn-?wick-hook v\d+ END[^\n]*\n?)");
  // This runs after the complete blocks are gone, so it only matches a BEGIN with no END, and it
  // deletes from there to the end of the file.
  static const RE2 dangling(R"((?ms)^[ \t]*# tarn-?wick-hook v\d+ BEGIN.*\z)");
  RE2::GlobalReplace(&text, block, "");
  RE2::GlobalReplace(&text, dangling, "");
  return text;
}

// The block goes before the first line that hands over with `exec`, so the gate runs before
// control passes on; otherwise it is appended.
std::string with_block(const std::string& remainder) {
  // Splitting on line feeds leaves an empty last piece when the text ends with one, so rejoining
  // restores it. For example, "a\nexec b\n" gives ["a", "exec b", ""].
  std::vector<std::string_view> pieces;
  std::string_view rest = remainder;
  while (true) {
    size_t nl = rest.find('\n');
    pieces.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view line = pieces[i];
    // The min keeps a whitespace-only line, where the find returns npos, from overrunning; such a
    // line becomes empty.
    line.remove_prefix(std::min(line.find_first_not_of(" \t\r\n\v\f"), line.size()));
    if (!line.starts_with("exec ")) continue;
    std::string out;
    // For "a\nexec b\n" this yields "a\n<block>\nexec b\n".
    for (size_t j = 0; j < pieces.size(); ++j) {
      if (j > 0) out += '\n';
      if (j == i) {
        out += kHookBlock;
        out += '\n';
      }
      out += pieces[j];
    }
    return out;
  }
  // Trailing line feeds are dropped first, so exactly one line feed separates the kept text from
  // the appended block.
  std::string_view kept = remainder;
  while (kept.ends_with('\n')) kept.remove_suffix(1);
  return fmt::format("{}\n{}\n", kept, kHookBlock);
}

// How to run the gate from a hook manager's own configuration.
std::string manager_advice(std::string_view manager) {
  if (manager == "husky") {
    return fmt::format("add the line \"{}\" to .husky/pre-commit instead", kGateCommand);
  }
  if (manager == "lefthook") {
    return fmt::format(
        "add a pre-commit command to lefthook.yml instead (pre-commit: commands: tarnwick: run: "
        "{})",
        kGateCommand);
  }
  return fmt::format(
      "add a hook to .pre-commit-config.yaml instead (repo: local, id: tarnwick, entry: {}, "
      "language: system, pass_filenames: false), or use tarnwick's .pre-commit-hooks.yaml",
      kGateCommand);
}

struct HooksDir {
  std::string path;
};

std::expected<HooksDir, HookFailure> hooks_dir(const std::string& project_dir) {
  // git runs no hook at all when core.hooksPath is set but empty: a block installed anywhere
  // would never run.
  platform::ProcessResult config =
      platform::start_git({"config", "core.hooksPath"}, project_dir).finish();
  // git config fails when the key is unset, so success with blank output means the key is set but
  // empty.
  if (config.ok() && only_space(config.out)) {
    return std::unexpected(
        tool("core.hooksPath is set to an empty value, so git runs no hooks — unset it (git config "
             "--unset core.hooksPath) or point it at a directory, then install again"));
  }
  // git's own answer honours core.hooksPath and linked worktrees.
  platform::ProcessResult run =
      platform::start_git({"rev-parse", "--git-path", "hooks"}, project_dir).finish();
  if (!run.started) {
    return std::unexpected(
        tool(fmt::format("git rev-parse --git-path hooks: {}", run.spawn_error)));
  }
  if (!run.ok()) {
    return std::unexpected(tool("git rev-parse --git-path hooks failed (not a git repository?)"));
  }
  // Only trailing CR/LF are trimmed. A relative answer such as ".git/hooks" is resolved against
  // project_dir, the directory git was run in.
  std::string dir = platform::lossy_utf8(run.out);
  while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
  if (dir.empty()) {
    return std::unexpected(tool("git rev-parse --git-path hooks failed (not a git repository?)"));
  }
  return HooksDir{dir.starts_with('/') ? dir : platform::join_path(project_dir, dir)};
}

}  // namespace

std::string describe(const HookFailure& failure) {
  return fmt::format("{}: {}", failure.kind == HookFailureKind::io ? "io" : "tool", failure.text);
}

// pre-commit is checked first. Plain substring matches mean that any mention of "lefthook" or
// "husky", even in a comment, counts.
std::optional<std::string> foreign_hook_manager(std::string_view content) {
  if (content.find("File generated by pre-commit") != std::string_view::npos ||
      content.find("-mpre_commit") != std::string_view::npos) {
    return "pre-commit";
  }
  if (content.find("lefthook") != std::string_view::npos) return "lefthook";
  if (content.find("husky") != std::string_view::npos) return "husky";
  return std::nullopt;
}

HookEdit edit_hook_text(const std::optional<std::string>& existing) {
  if (!existing) return {fresh_hook(), "created"};
  const std::string remainder = without_blocks(*existing);
  // A remainder that is only whitespace, such as a file that held nothing but the block, gets a
  // fresh file with its shebang instead of an appended block.
  std::string content = only_space(remainder) ? fresh_hook() : with_block(remainder);
  std::string status;
  // Only the current v1 marker counts as an update. A file holding an older or hyphenated block
  // reports "appended" even though that block was replaced.
  if (content == *existing) {
    status = "unchanged";
  } else if (existing->find(kCurrentMarker) != std::string::npos) {
    status = "updated";
  } else {
    status = "appended";
  }
  return {std::move(content), std::move(status)};
}

std::expected<HookInstall, HookFailure> install_pre_commit_hook(const std::string& project_dir) {
  std::expected<HooksDir, HookFailure> dir = hooks_dir(project_dir);
  if (!dir) return std::unexpected(dir.error());
  const std::string path = platform::join_path(dir->path, "pre-commit");

  std::optional<std::string> existing;
  if (platform::is_regular_file(path)) {
    std::expected<std::string, std::string> text = platform::read_file(path);
    if (!text) return std::unexpected(io(fmt::format("read {}: {}", path, text.error())));
    existing = platform::lossy_utf8(*text);
  }
  // A hook that a hook manager generates is rewritten by it, and its script may branch past
  // anything inserted; the gate belongs in that manager's configuration.
  std::optional<std::string> manager;
  // Detection runs on the text without our blocks, so words inside an old block cannot trigger it.
  if (existing) manager = foreign_hook_manager(without_blocks(*existing));
  // husky points core.hooksPath at .husky (older versions) or the generated .husky/_.
  if (!manager &&
      (platform::file_name(dir->path) == ".husky" || dir->path.ends_with("/.husky/_"))) {
    manager = "husky";
  }
  if (manager) {
    return std::unexpected(tool(fmt::format("pre-commit hook {} is managed by {} — {}", path,
                                            *manager, manager_advice(*manager))));
  }

  if (auto made = platform::make_dirs(dir->path); !made) {
    return std::unexpected(io(fmt::format("create hooks dir {}: {}", dir->path, made.error())));
  }

  HookEdit edit = edit_hook_text(existing);
  // An unchanged hook is not rewritten.
  if (edit.status != "unchanged") {
    if (auto written = platform::write_file_atomic(path, edit.content); !written) {
      return std::unexpected(io(fmt::format("write {}: {}", path, written.error())));
    }
  }
  // Also for an unchanged hook that lost its execute bit.
  if (!platform::exists(path)) {
    return std::unexpected(io(fmt::format("metadata {}: No such file or directory", path)));
  }
  if (auto mode = platform::set_permissions(path, 0755); !mode) {
    return std::unexpected(io(fmt::format("chmod {}: {}", path, mode.error())));
  }
  return HookInstall{path, std::move(edit.status)};
}

}  // namespace tarnwick
