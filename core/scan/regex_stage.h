#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/rules/pattern.h"
#include "core/scan/scope.h"
#include "core/scan/violation.h"

namespace tarnwick {

// Content standing in for files on disk, by project-relative path: a staged run reads the index's
// version of the files whose working-tree copy differs from it.
using ContentOverrides = std::map<std::string, std::string, std::less<>>;

struct RegexStageOptions {
  unsigned threads = 0;                        // files scanned at once; 0: one per processor
  const ContentOverrides* contents = nullptr;  // none: every file is read from disk
};

struct RegexStageResult {
  std::vector<Violation> violations;
  // One warning per file that was checked with replaced bytes or skipped as binary, in list order.
  std::vector<std::string> messages;

  bool operator==(const RegexStageResult&) const = default;
};

// Matches the active rules against every line of the enumerated files and reports one finding per
// matching line, ordered by rule, then file (byte order), then line. Prints nothing, never fails:
// unreadable files, rules that do not compile and lines whose matching errs simply give no
// findings. A file's bytes become text as decode_source says: invalid UTF-8 is checked with
// U+FFFD in place of each bad sequence, UTF-16 with a byte-order mark is decoded, and a file with
// a NUL byte near its start is binary and skipped; a replaced or skipped file leaves a message. In
// the file scope, rules needing two or more files are not run. A rule with `minFiles` reports only
// when that many distinct files hit; a path listed twice counts once.
//
// Files are scanned in parallel and each rule only runs on lines holding one of its required
// literals; the findings are exactly those of the plain line-by-line algorithm
// (run_regex_stage_plain).
RegexStageResult run_regex_stage(const std::vector<Pattern>& rules, ScopeKind scope,
                                 const std::string& project_root,
                                 const std::vector<std::string>& paths,
                                 const RegexStageOptions& options = {});

// The straightforward form of the same stage: every rule on every line, one thread, globs compiled
// at each test. Kept as the reference the fast path is checked against.
RegexStageResult run_regex_stage_plain(const std::vector<Pattern>& rules, ScopeKind scope,
                                       const std::string& project_root,
                                       const std::vector<std::string>& paths,
                                       const ContentOverrides* contents = nullptr);

}  // namespace tarnwick
