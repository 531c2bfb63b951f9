#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/regex/js_pattern.h"
#include "core/rules/pattern.h"
#include "core/scan/path_list.h"
#include "core/scan/scope.h"
#include "core/scan/violation.h"

namespace tarnwick {

// Content standing in for files on disk, by project-relative path: a staged run reads the index's
// version of the files whose working-tree copy differs from it.
using ContentOverrides = std::map<std::string, std::string, std::less<>>;

namespace platform {
class SpillFile;
}

struct RegexStageOptions {
  unsigned threads = 0;                        // files scanned at once; 0: one per processor
  const ContentOverrides* contents = nullptr;  // none: every file is read from disk
  // Hit lines longer than this many bytes wait in a temporary file instead of memory (0: none
  // does). A whole-repository scan meets minified files whose single line is megabytes long.
  size_t spill_lines_over = 0;
  // The processor time one rule may spend on one file before the allowance per mebibyte (see
  // MatchBudget); smaller for measuring how close rules come to it.
  std::chrono::nanoseconds match_allowance = MatchBudget::kPerRuleAndFile;
};

// The warning for a rule that reached its matching limit on a file (see MatchBudget): it then
// counts as not matching that file.
std::string bounded_match_message(std::string_view path, std::string_view rule_id);

// The regex stage's findings without a violation per finding: the rule and the file by position,
// and each hit line's text once per file, however many rules hit it. Long lines may wait in a
// temporary file. The rules are those the stage was given, which must outlive the findings.
struct RegexFindings {
  struct StoredLine {
    uint64_t at = 0;  // offset in the file's `lines`, or in the temporary file
    uint32_t size = 0;
    bool spilled = false;
  };
  struct Hit {
    uint32_t rule;  // position in `rules`
    uint32_t line;
    StoredLine text;
  };
  struct FileHits {
    std::string path;
    std::string lines;  // the texts of the stored lines, one after the other
    std::vector<Hit> hits;
  };

  std::vector<const Pattern*> rules;
  std::vector<FileHits> files;
  std::vector<std::pair<uint32_t, uint32_t>> order;  // (file, hit): rule, then path, then line
  std::shared_ptr<platform::SpillFile> spill;

  size_t size() const { return order.size(); }
  const Pattern& rule(size_t i) const { return *rules[hit(i).rule]; }
  const std::string& file(size_t i) const { return files[order[i].first].path; }
  uint32_t line(size_t i) const { return hit(i).line; }
  // The hit line as split from the file; `scratch` holds it when it is read back from the
  // temporary file. Throws std::runtime_error when that read fails.
  std::string_view full_line(size_t i, std::string& scratch) const;
  // The finding as a violation, built into `out` (whose buffers are reused).
  void get(size_t i, Violation& out) const;

 private:
  const Hit& hit(size_t i) const { return files[order[i].first].hits[order[i].second]; }
};

// The stage in its compact form; run_regex_stage is this, with every finding made a violation.
struct RegexStageFindings {
  RegexFindings findings;
  std::vector<std::string> messages;
};
RegexStageFindings run_regex_stage_compact(const std::vector<Pattern>& rules, ScopeKind scope,
                                           const std::string& project_root, const PathList& paths,
                                           const RegexStageOptions& options = {});

struct RegexStageResult {
  std::vector<Violation> violations;
  // In list order, per file: one warning when it was checked with replaced bytes or skipped as
  // binary, then one per rule that reached its matching limit there (bounded_match_message).
  std::vector<std::string> messages;

  bool operator==(const RegexStageResult&) const = default;
};

// Matches the active rules against every line of the enumerated files and reports one finding per
// matching line, ordered by rule, then file (byte order), then line. Prints nothing, never fails:
// unreadable files and rules that do not compile simply give no findings. A rule's matching on
// one file is bounded (MatchBudget): a rule that errs on a line or runs out of its budget gives
// no findings in that file and leaves a message. A file's bytes become text as decode_source says:
// invalid UTF-8 is checked with U+FFFD in place of each bad sequence, UTF-16 with a byte-order mark
// is decoded, and a file with a NUL byte near its start is binary and skipped; a replaced or
// skipped file leaves a message. In the file scope, rules needing two or more files are not run. A
// rule with `minFiles` reports only when that many distinct files hit; a path listed twice counts
// once.
//
// Files are scanned in parallel and each rule only runs on lines holding one of its required
// literals; the findings are exactly those of the plain line-by-line algorithm
// (run_regex_stage_plain).
RegexStageResult run_regex_stage(const std::vector<Pattern>& rules, ScopeKind scope,
                                 const std::string& project_root, const PathList& paths,
                                 const RegexStageOptions& options = {});

// The straightforward form of the same stage: every rule on every line, one thread, globs compiled
// at each test. Kept as the reference the fast path is checked against.
RegexStageResult run_regex_stage_plain(const std::vector<Pattern>& rules, ScopeKind scope,
                                       const std::string& project_root,
                                       const std::vector<std::string>& paths,
                                       const ContentOverrides* contents = nullptr);

}  // namespace tarnwick
