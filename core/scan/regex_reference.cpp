// The plain regex stage: no literal prefilter, no threads, no caching. Slow on purpose; it is the
// yardstick the fast stage must agree with.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/regex/glob.h"
#include "core/regex/js_pattern.h"
#include "core/scan/comment_lexer.h"
#include "core/scan/enumerate.h"
#include "core/scan/excerpt.h"
#include "core/scan/regex_stage.h"
#include "core/scan/source_text.h"

namespace tarnwick {

RegexStageResult run_regex_stage_plain(const std::vector<Pattern>& rules, ScopeKind scope,
                                       const std::string& project_root,
                                       const std::vector<std::string>& paths,
                                       const ContentOverrides* contents) {
  // In file scope, rules that need two or more files are dropped, since a single file can never
  // meet them. Rules whose pattern does not compile are skipped without a message.
  std::vector<std::pair<const Pattern*, CompiledPattern>> compiled;
  for (const Pattern& rule : rules) {
    if (scope == ScopeKind::file && rule.min_files && *rule.min_files >= 2) continue;
    if (auto m = compile_js_pattern(rule.pattern, rule.flags.value_or(""))) {
      compiled.emplace_back(&rule, std::move(*m));
    }
  }

  using Hits = std::vector<std::pair<uint32_t, std::string>>;
  // Ordered by compiled-rule index, then path, so all files of one rule are adjacent and sorted by
  // path.
  std::map<std::pair<size_t, std::string>, Hits> table;
  RegexStageResult result;
  std::set<std::string> noted;
  std::set<std::pair<size_t, std::string>> bounded;
  // If no rule compiled, returns an empty result before any file is read.
  if (compiled.empty()) return {};
  for (const std::string& path : paths) {
    // A file no rule may apply to is not read, so it leaves no message either.
    const bool test_file = is_test_file(path);
    if (std::none_of(compiled.begin(), compiled.end(), [&](const auto& c) {
          return !test_file || c.first->scan_test_files == true;
        })) {
      continue;
    }
    std::expected<std::string, std::string> text;
    // When there are no overrides this is a default iterator, and it is never compared.
    auto standing_in =
        contents != nullptr ? contents->find(path) : ContentOverrides::const_iterator{};
    if (contents != nullptr && standing_in != contents->end()) {
      text = standing_in->second;
    } else {
      const std::string full = platform::join_path(project_root, path);
      // Outside repo scope, anything that is not a regular file is skipped; override content
      // bypasses this check.
      if (scope != ScopeKind::repo && !platform::is_regular_file(full)) continue;
      text = platform::read_file(full);
    }
    if (!text) continue;
    SourceKind kind = decode_source(*text);
    // A path listed twice gets its message once. A binary file gets its message before it is
    // skipped.
    if (auto message = source_message(path, kind); message && noted.insert(path).second) {
      result.messages.push_back(std::move(*message));
    }
    if (kind == SourceKind::binary) continue;
    std::vector<std::string> lines;
    std::vector<uint32_t> starts;
    size_t start = 0;
    // Each "\n" ends a line, so text ending in "\n" ends with an empty line; for example, "a\nb\n"
    // gives starts {0, 2, 4}.
    for (;;) {
      size_t nl = text->find('\n', start);
      starts.push_back(static_cast<uint32_t>(start));
      lines.push_back(
          text->substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    const CommentSyntax syntax = comment_syntax_for(path);
    std::vector<ByteSpan> comments;
    find_comments(*text, syntax, comments);
    std::string masked;
    for (size_t r = 0; r < compiled.size(); ++r) {
      const Pattern& rule = *compiled[r].first;
      // Checked again per rule, because the test above only required that some rule may apply.
      if (is_test_file(path) && rule.scan_test_files != true) continue;
      if (!rule.include_globs.empty() && !glob_matches_any(path, rule.include_globs)) continue;
      if (!rule.exclude_globs.empty() && glob_matches_any(path, rule.exclude_globs)) continue;
      Hits hits;
      const MatchRegion region =
          syntax == CommentSyntax::none ? MatchRegion::anywhere : match_region(rule);
      // There is one budget per rule and file, sized from the file's length. Once it runs out,
      // scanning of this rule stops.
      MatchBudget budget = MatchBudget::for_file(text->size());
      for (size_t i = 0; i < lines.size() && !budget.exhausted; ++i) {
        auto view = region_view(lines[i], starts[i], comments, region, masked);
        if (view && compiled[r].second.test(*view, budget) == CompiledPattern::Match::yes) {
          hits.emplace_back(static_cast<uint32_t>(i + 1), lines[i]);
        }
      }
      // A rule that exhausts its budget keeps none of its hits in this file, and the limit message
      // is added once per rule and path.
      if (budget.exhausted) {
        if (bounded.emplace(r, path).second) {
          result.messages.push_back(bounded_match_message(path, rule.id));
        }
      } else if (!hits.empty()) {
        // For a path listed twice, the later scan's hits replace the earlier ones.
        table[{r, path}] = std::move(hits);
      }
    }
  }

  std::vector<Violation>& out = result.violations;
  for (size_t r = 0; r < compiled.size(); ++r) {
    const Pattern& rule = *compiled[r].first;
    // An empty string sorts first, so these bounds enclose exactly rule r's files.
    auto first = table.lower_bound({r, std::string()});
    auto last = table.lower_bound({r + 1, std::string()});
    // For example, a rule with min_files 3 and hits in only 2 files reports nothing.
    if (static_cast<size_t>(std::distance(first, last)) < rule.min_files.value_or(1)) continue;
    for (auto it = first; it != last; ++it) {
      for (const auto& [line, full] : it->second) {
        out.push_back(Violation{rule.id, rule.severity, rule.category, it->first.second, line, full,
                                line_excerpt(full), rule.resolution, "regex"});
      }
    }
  }
  return result;
}

}  // namespace tarnwick
