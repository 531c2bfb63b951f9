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

// The regex stage's findings without a violation per finding: eight bytes a finding (its file and
// its line's text by position, its rule by where it stands in the order), each hit line once
// however many rules hit it, and the paths of the files with findings in one block of text. Hit
// lines may wait in a temporary file. The rules are those the stage was given, which must outlive
// the findings.
struct RegexFindings {
  // A hit line: its number and where its text is kept.
  struct StoredLine {
    static constexpr uint64_t kSpilled = uint64_t{1} << 63;
    uint32_t line = 0;
    uint32_t size = 0;
    uint64_t at = 0;  // offset in `lines`, or with kSpilled set in the temporary file

    bool spilled() const { return (at & kSpilled) != 0; }
    uint64_t offset() const { return at & ~kSpilled; }
  };
  struct Hit {
    uint32_t file;  // position in `paths`
    uint32_t text;  // position in `texts`
  };

  std::vector<const Pattern*> rules;
  std::vector<uint32_t> rule_ends;  // per rule, where its findings end in `hits`
  std::vector<Hit> hits;            // the findings: rule, then path, then line
  std::vector<StoredLine> texts;
  std::string lines;  // the texts kept in memory, one after the other
  PathList paths;
  std::shared_ptr<platform::SpillFile> spill;

  size_t size() const { return hits.size(); }
  const Pattern& rule(size_t i) const;
  std::string_view file(size_t i) const { return paths[hits[i].file]; }
  uint32_t line(size_t i) const { return texts[hits[i].text].line; }
  // The hit line as split from the file; `scratch` holds it when it is read back from the
  // temporary file. Throws std::runtime_error when that read fails.
  std::string_view full_line(size_t i, std::string& scratch) const;
  // The finding as a violation, built into `out` (whose buffers are reused).
  void get(size_t i, Violation& out) const;
};

// The stage in its compact form; run_regex_stage is this, with every finding made a violation.
struct RegexStageFindings {
  RegexFindings findings;
  std::vector<std::string> messages;
};
RegexStageFindings run_regex_stage_compact(const std::vector<Pattern>& rules, ScopeKind scope,
                                           const std::string& project_root, const PathList& paths,
                                           const RegexStageOptions& options = {});
RegexStageFindings run_regex_stage_compact(const std::vector<Pattern>& rules, ScopeKind scope,
                                           const std::string& project_root,
                                           const PackedPaths& paths,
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
