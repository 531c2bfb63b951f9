#pragma once

#include <string>
#include <vector>

#include "core/rules/pattern.h"
#include "core/scan/scope.h"
#include "core/scan/violation.h"

namespace tarnwick {

struct RegexStageOptions {
  unsigned threads = 0;  // files scanned at once; 0: one per processor
};

// Matches the active rules against every line of the enumerated files and reports one finding per
// matching line, ordered by rule, then file (byte order), then line. Prints nothing, never fails:
// unreadable or non-UTF-8 files, rules that do not compile and lines whose matching errs simply
// give no findings. In the file scope, rules needing two or more files are not run. A rule with
// `minFiles` reports only when that many distinct files hit; a path listed twice counts once.
//
// Files are scanned in parallel and each rule only runs on lines holding one of its required
// literals; the findings are exactly those of the plain line-by-line algorithm
// (run_regex_stage_plain).
std::vector<Violation> run_regex_stage(const std::vector<Pattern>& rules, ScopeKind scope,
                                       const std::string& project_root,
                                       const std::vector<std::string>& paths,
                                       const RegexStageOptions& options = {});

// The straightforward form of the same stage: every rule on every line, one thread, globs compiled
// at each test. Kept as the reference the fast path is checked against.
std::vector<Violation> run_regex_stage_plain(const std::vector<Pattern>& rules, ScopeKind scope,
                                             const std::string& project_root,
                                             const std::vector<std::string>& paths);

}  // namespace tarnwick
