#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/loaded_config.h"
#include "core/scan/regex_stage.h"
#include "core/scan/violation.h"

// Syntax-tree rules: rule files for ast-grep in the configured rule directories. The gate hands
// the directories to ast-grep and reads its JSON report; it does not interpret the rules itself.
namespace tarnwick {

struct AstStepOptions {
  bool all_files = false;  // examine every given path, not only .ts and .tsx files
  // Content standing in for some of the files (a staged run's index content): those are examined
  // as copies in a private temporary directory, at the same relative paths.
  const ContentOverrides* contents = nullptr;
};

struct AstStepResult {
  std::vector<Violation> violations;
  std::vector<std::string> notes;
  bool ok = true;  // false: ast-grep could not run at all (the notes say why)
};

// Runs ast-grep over `files` (the whole configured source roots when there are none) with the
// existing rule directories of the configuration.
AstStepResult run_ast_step(const LoadedConfig& config,
                           const std::optional<std::vector<std::string>>& files,
                           const AstStepOptions& options = {});

// How the scan reports the step's notes: all of them as one message when ast-grep could not run,
// otherwise each as "ast-grep: {}".
std::vector<std::string> ast_messages(const AstStepResult& result);

// ast-grep's JSON report (standard output, trimmed) as findings, with notes on what could not be
// read; the findings that were read are kept whatever else is wrong.
struct AstReport {
  std::vector<Violation> violations;
  std::vector<std::string> notes;
};
AstReport read_ast_report(std::string_view json_text);

// The `sgconfig.yml` listing the rule directories, each as a quoted YAML string.
std::string sgconfig_text(const std::vector<std::string>& rule_dirs);

}  // namespace tarnwick
