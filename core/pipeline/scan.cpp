#include "core/pipeline/scan.h"

#include <iterator>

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

std::vector<Violation> regex_stage(const Scope& scope, const LoadedConfig& config,
                                   const std::vector<std::string>& files) {
  StageTimer timer = StageTimer::begin("regex");
  std::vector<Violation> found =
      run_regex_stage(config.rules, scope.kind, config.project_root, files);
  timer.finish();
  return found;
}

struct AstOutcome {
  std::vector<Violation> violations;
  std::vector<std::string> messages;
};

// The syntax-tree rules run through ast-grep over the same files (the whole project in the
// repository scope). ast-grep is not driven yet: the step contributes no finding and no
// message, and, as it starts nothing, it writes no progress lines either.
AstOutcome ast_step(const Scope&, const LoadedConfig&, const std::vector<std::string>&) {
  return {};
}

// The external checkers of the commit tier. None is registered yet, so the stage has nothing to
// start, nothing to report and no health file to touch.
ScanResult checker_stage(const Scope&, const LoadedConfig&, const std::vector<std::string>&) {
  return {};
}

}  // namespace

ScanResult run_scan(const Scope& scope, const LoadedConfig& config, CheckerSwitch checkers) {
  ScanResult result;

  // Discovery: the files of the scope, relative to the project root.
  std::vector<std::string> files = discover(scope, config);

  // Early end: a commit or edit that touches no scanned file costs nothing more.
  if (files.empty() && scope.kind != ScopeKind::repo) return result;

  // Regex: the active rules over every line; their findings start the result.
  result.violations = regex_stage(scope, config, files);

  // AST: ast-grep's findings, filtered by astDisable and the enabled UX modules.
  AstOutcome ast = ast_step(scope, config, files);
  append(result.violations, filter_ast_findings(std::move(ast.violations), config));
  result.messages = std::move(ast.messages);

  // Checkers: only in the commit tier.
  if (checkers == CheckerSwitch::off) return result;
  ScanResult checked = checker_stage(scope, config, files);
  append(result.violations, std::move(checked.violations));
  result.messages.insert(result.messages.end(), checked.messages.begin(), checked.messages.end());
  return result;
}

}  // namespace tarnwick
