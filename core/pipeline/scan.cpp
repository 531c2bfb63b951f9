#include "core/pipeline/scan.h"

#include <iterator>
#include <optional>

#include "core/checkers/ast_step.h"
#include "core/checkers/stage.h"
#include "core/pipeline/ast_filter.h"
#include "core/scan/enumerate.h"
#include "core/scan/progress.h"
#include "core/scan/regex_stage.h"

namespace tarnwick {

namespace {

void append(std::vector<Violation>& to, std::vector<Violation> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Which files this run covers.
std::vector<std::string> discover(const Scope& scope, const LoadedConfig& config) {
  StageTimer timer = StageTimer::begin("discovery");
  std::vector<std::string> files = enumerate(scope, enumeration_inputs(config));
  timer.finish();
  return files;
}

RegexStageResult regex_stage(const Scope& scope, const LoadedConfig& config,
                             const std::vector<std::string>& files) {
  StageTimer timer = StageTimer::begin("regex");
  RegexStageResult found = run_regex_stage(config.rules, scope.kind, config.project_root, files);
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
                    const std::vector<std::string>& files) {
  StageTimer timer = StageTimer::begin("ast");
  AstStepResult step = run_ast_step(config, scope.kind == ScopeKind::repo
                                                ? std::nullopt
                                                : std::optional<std::vector<std::string>>(files));
  timer.finish();
  return AstOutcome{std::move(step.violations), ast_messages(step)};
}

// The external checkers of the commit tier; the stage writes its own progress lines.
ScanResult checker_stage(const Scope& scope, const LoadedConfig& config,
                         const std::vector<std::string>& files) {
  CheckScope check_scope{std::string(scope_name(scope.kind)),
                         scope.kind == ScopeKind::repo ? std::vector<std::string>{} : files};
  CheckerStageResult stage = run_checker_stage(config, check_scope);
  return ScanResult{std::move(stage.violations), std::move(stage.messages)};
}

}  // namespace

ScanResult run_scan(const Scope& scope, const LoadedConfig& config, CheckerSwitch checkers) {
  ScanResult result;

  // Discovery: the files of the scope, relative to the project root.
  std::vector<std::string> files = discover(scope, config);

  // Early end: a commit or edit that touches no scanned file costs nothing more.
  if (files.empty() && scope.kind != ScopeKind::repo) return result;

  // Regex: the active rules over every line; their findings start the result. Files checked in
  // a changed form or skipped as binary start the messages.
  RegexStageResult regex = regex_stage(scope, config, files);
  result.violations = std::move(regex.violations);
  result.messages = std::move(regex.messages);

  // AST: ast-grep's findings, filtered by astDisable and the enabled UX modules.
  AstOutcome ast = ast_step(scope, config, files);
  append(result.violations, filter_ast_findings(std::move(ast.violations), config));
  result.messages.insert(result.messages.end(), ast.messages.begin(), ast.messages.end());

  // Checkers: only in the commit tier.
  if (checkers == CheckerSwitch::off) return result;
  ScanResult checked = checker_stage(scope, config, files);
  append(result.violations, std::move(checked.violations));
  result.messages.insert(result.messages.end(), checked.messages.begin(), checked.messages.end());
  return result;
}

}  // namespace tarnwick
