#include "core/pipeline/scan.h"

#include <iterator>
#include <optional>

#include "core/checkers/ast_step.h"
#include "core/checkers/stage.h"
#include "core/pipeline/ast_filter.h"
#include "core/platform/memory.h"
#include "core/scan/enumerate.h"
#include "core/scan/progress.h"
#include "core/scan/regex_stage.h"
#include "core/scan/staged_snapshot.h"

namespace tarnwick {

namespace {

void append_messages(std::vector<std::string>& to, std::vector<std::string> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Which files this run covers; in the staged scope also their index entries. A whole
// repository's list is only kept compactly, as only the regex stage reads it.
struct Discovered {
  PathList list;
  std::vector<std::string> files;  // the list, outside the repository scope
  std::vector<StagedFile> staged;
};

Discovered discover(const Scope& scope, const LoadedConfig& config) {
  StageTimer timer = StageTimer::begin("discovery");
  Discovered found;
  if (scope.kind == ScopeKind::staged) {
    found.staged = enumerate_staged_files(enumeration_inputs(config));
    for (const StagedFile& file : found.staged) found.files.push_back(file.path);
  } else if (scope.kind == ScopeKind::repo) {
    found.list = enumerate_repo(enumeration_inputs(config));
  } else {
    found.files = enumerate(scope, enumeration_inputs(config));
  }
  if (scope.kind != ScopeKind::repo) found.list = PathList(found.files);
  timer.finish();
  return found;
}

// A whole-repository scan keeps its hit lines (all but the empty and one-byte ones) in a temporary
// file until the report needs them: in memory they would grow with the repository's findings (and
// a minified bundle's one line of megabytes, hit by several rules, would stay for the whole run).
constexpr size_t kSpillLinesOver = 1;

RegexStageFindings regex_stage(const Scope& scope, const LoadedConfig& config,
                               const PackedPaths& files, const ContentOverrides* contents) {
  StageTimer timer = StageTimer::begin("regex");
  RegexStageOptions options{0, contents, scope.kind == ScopeKind::repo ? kSpillLinesOver : 0};
  RegexStageFindings found =
      run_regex_stage_compact(config.rules, scope.kind, config.project_root, files, options);
  timer.finish();
  return found;
}

struct AstOutcome {
  std::vector<Violation> violations;
  std::vector<std::string> messages;
};

// The syntax-tree rules run through ast-grep over the scope's files (the whole project in the
// repository scope).
AstOutcome ast_step(const Scope& scope, const LoadedConfig& config,
                    const std::vector<std::string>& files, const ContentOverrides* contents) {
  StageTimer timer = StageTimer::begin("ast");
  AstStepOptions options;
  options.contents = contents;
  AstStepResult step = run_ast_step(
      config,
      scope.kind == ScopeKind::repo ? std::nullopt : std::optional<std::vector<std::string>>(files),
      options);
  timer.finish();
  return AstOutcome{std::move(step.violations), ast_messages(step)};
}

// The external checkers of the commit tier; the stage writes its own progress lines.
CheckerStageResult checker_stage(const Scope& scope, const LoadedConfig& config,
                                 const std::vector<std::string>& files) {
  CheckScope check_scope{std::string(scope_name(scope.kind)),
                         scope.kind == ScopeKind::repo ? std::vector<std::string>{} : files};
  return run_checker_stage(config, check_scope);
}

}  // namespace

ScanResult run_scan(const Scope& scope, const LoadedConfig& config, CheckerSwitch checkers) {
  ScanResult result;

  // Discovery: the files of the scope, relative to the project root.
  Discovered discovered = discover(scope, config);
  const std::vector<std::string>& files = discovered.files;

  // Early end: a commit or edit that touches no scanned file costs nothing more.
  if (discovered.list.empty() && scope.kind != ScopeKind::repo) return result;

  // Snapshot: a staged run checks what the commit will hold, the index's content of each file.
  std::optional<StagedSnapshot> snapshot;
  if (scope.kind == ScopeKind::staged) {
    snapshot = read_staged_snapshot(config.project_root, discovered.staged);
    result.messages = std::move(snapshot->messages);
  }
  const std::vector<std::string>& checked = snapshot ? snapshot->paths : files;
  const ContentOverrides* contents = snapshot ? &snapshot->contents : nullptr;

  // Regex: the active rules over every line; their findings start the result. Files checked in
  // a changed form or skipped as binary add a message.
  // The stage reads the list packed; a whole repository's plain list is not needed again, as the
  // findings hold their own paths, and its pages go back to the system before the scan.
  const PackedPaths packed =
      snapshot ? PackedPaths(PathList(checked)) : PackedPaths(discovered.list);
  if (scope.kind == ScopeKind::repo) {
    discovered.list.release();
    platform::return_free_memory();
  }
  RegexStageFindings regex = regex_stage(scope, config, packed, contents);
  result.violations.set_regex(std::move(regex.findings));
  append_messages(result.messages, std::move(regex.messages));

  // AST: ast-grep's findings, filtered by astDisable and the enabled UX modules.
  AstOutcome ast = ast_step(scope, config, checked, contents);
  result.violations.append(filter_ast_findings(std::move(ast.violations), config));
  append_messages(result.messages, std::move(ast.messages));

  // Checkers: only in the commit tier. They read the working tree, which the user is told when
  // it differs from what is staged.
  if (checkers == CheckerSwitch::off) return result;
  if (snapshot) {
    if (std::optional<std::string> note = unstaged_message(*snapshot)) {
      result.messages.push_back(std::move(*note));
    }
  }
  CheckerStageResult from_checkers = checker_stage(scope, config, files);
  result.violations.append(std::move(from_checkers.violations));
  append_messages(result.messages, std::move(from_checkers.messages));
  return result;
}

}  // namespace tarnwick
