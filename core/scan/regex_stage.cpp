#include "core/scan/regex_stage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "core/platform/files.h"
#include "core/platform/memory.h"
#include "core/platform/parallel.h"
#include "core/platform/paths.h"
#include "core/platform/spill_file.h"
#include "core/platform/text.h"
#include "core/regex/js_pattern.h"
#include "core/scan/comment_lexer.h"
#include "core/scan/enumerate.h"
#include "core/scan/excerpt.h"
#include "core/scan/glob_union.h"
#include "core/scan/literal_scanner.h"
#include "core/scan/source_text.h"

namespace tarnwick {

namespace {

using StoredLine = RegexFindings::StoredLine;

// A matching line while its file is scanned: its number and its stored text.
struct Hit {
  uint32_t line;
  uint32_t text;  // position among the file's stored lines
};

// A finding of one file: the rule (by compiled-rule index) and its line's position among the
// file's stored lines.
struct RuleHit {
  uint32_t rule;
  uint32_t text;
};

// What the scan of one file leaves: its kind, and its hits when it has any (most files have
// none, and a repository has tens of thousands of files).
struct FileSlot {
  // All in one block: the lines hit (each once), the hits (by rule, then line), the rules that
  // reached their matching limit here (in order) and the texts kept in memory.
  class Found {
   public:
    Found(std::span<const StoredLine> texts, std::span<const RuleHit> hits,
          std::span<const uint32_t> bounded, std::string_view lines)
        : text_count_(static_cast<uint32_t>(texts.size())),
          hit_count_(static_cast<uint32_t>(hits.size())),
          bounded_count_(static_cast<uint32_t>(bounded.size())),
          line_bytes_(static_cast<uint32_t>(lines.size())),
          data_(std::make_unique_for_overwrite<std::byte[]>(texts.size_bytes() + hits.size_bytes() +
                                                            bounded.size_bytes() + lines.size())) {
      std::byte* at = data_.get();
      for (auto part : {std::as_bytes(texts), std::as_bytes(hits), std::as_bytes(bounded),
                        std::as_bytes(std::span(lines))}) {
        if (!part.empty()) std::memcpy(at, part.data(), part.size());
        at += part.size();
      }
    }

    std::span<const StoredLine> texts() const {
      return {reinterpret_cast<const StoredLine*>(data_.get()), text_count_};
    }
    std::span<const RuleHit> hits() const {
      return {reinterpret_cast<const RuleHit*>(texts().data() + text_count_), hit_count_};
    }
    std::span<const uint32_t> bounded() const {
      return {reinterpret_cast<const uint32_t*>(hits().data() + hit_count_), bounded_count_};
    }
    std::string_view lines() const {
      return {reinterpret_cast<const char*>(bounded().data() + bounded_count_), line_bytes_};
    }

    uint32_t path = 0;           // its position in the scanned list
    uint32_t file = UINT32_MAX;  // its position among the findings' files, once reported
    uint32_t first_text = 0;     // where its texts start among the findings' texts, then

   private:
    static_assert(sizeof(StoredLine) % alignof(RuleHit) == 0 &&
                  sizeof(RuleHit) % alignof(uint32_t) == 0);
    uint32_t text_count_;
    uint32_t hit_count_;
    uint32_t bounded_count_;
    uint32_t line_bytes_;
    std::unique_ptr<std::byte[]> data_;
  };
  std::optional<Found> found;
  SourceKind kind = SourceKind::utf8;
};

struct CompiledRule {
  const Pattern* rule;
  std::shared_ptr<const CompiledPattern> matcher;
  const GlobUnion* include = nullptr;  // null: no include list
  const GlobUnion* exclude = nullptr;
  bool prefiltered = false;  // runs only on lines holding one of its literals
  MatchRegion region = MatchRegion::anywhere;
};

// Everything decided once per scan, shared read-only by the workers.
struct ScanPlan {
  std::string project_root;
  const ContentOverrides* contents = nullptr;
  size_t spill_lines_over = 0;
  std::chrono::nanoseconds match_allowance = MatchBudget::kPerRuleAndFile;
  // Made when the first long line needs it; null when none could be made (lines stay in memory).
  mutable std::once_flag spill_once;
  mutable std::shared_ptr<platform::SpillFile> spill;
  bool regular_files_only = false;
  std::vector<CompiledRule> rules;
  std::vector<std::unique_ptr<GlobUnion>> globs;
  LiteralScanner literals;
  bool any_region = false;  // some rule matches only in code or only in comments
};

bool needs_several_files(const Pattern& rule) { return rule.min_files && *rule.min_files >= 2; }

// The same glob list is shared by many rules (test and fixture exclusions), so each distinct
// list is compiled once.
const GlobUnion* intern_globs(ScanPlan& plan,
                              std::map<std::vector<std::string>, const GlobUnion*>& seen,
                              const std::vector<std::string>& globs) {
  if (globs.empty()) return nullptr;
  auto [it, fresh] = seen.try_emplace(globs, nullptr);
  if (fresh) {
    plan.globs.push_back(std::make_unique<GlobUnion>(globs));  // compiled on first use
    it->second = plan.globs.back().get();
  }
  return it->second;
}

std::unique_ptr<ScanPlan> make_plan(const std::vector<Pattern>& rules, ScopeKind scope,
                                    const std::string& project_root) {
  auto plan = std::make_unique<ScanPlan>();
  plan->project_root = project_root;
  // The walk only lists regular files; a named or staged path could be a FIFO or a device,
  // whose reading would block the run.
  plan->regular_files_only = scope != ScopeKind::repo;
  std::map<std::vector<std::string>, const GlobUnion*> seen_globs;
  for (const Pattern& rule : rules) {
    if (scope == ScopeKind::file && needs_several_files(rule)) continue;
    // Rules validated at load time bring their compiled matcher; others are compiled here.
    std::shared_ptr<const CompiledPattern> matcher = rule.compiled;
    if (!matcher) {
      auto fresh = compile_js_pattern(rule.pattern, rule.flags.value_or(""));
      if (!fresh) continue;
      matcher = std::make_shared<const CompiledPattern>(std::move(*fresh));
    }
    CompiledRule compiled{&rule, std::move(matcher)};
    compiled.region = match_region(rule);
    if (compiled.region != MatchRegion::anywhere) plan->any_region = true;
    compiled.include = intern_globs(*plan, seen_globs, rule.include_globs);
    compiled.exclude = intern_globs(*plan, seen_globs, rule.exclude_globs);
    auto index = static_cast<uint32_t>(plan->rules.size());
    const std::vector<std::string>& literals = compiled.matcher->required_literals();
    if (!literals.empty()) {
      compiled.prefiltered = plan->literals.add(index, literals, compiled.matcher->ignore_case());
    }
    plan->rules.push_back(std::move(compiled));
  }
  plan->literals.build();
  return plan;
}

// Whether a rule applies to a file is decided in two steps: the test-file rule before the file is
// read, the globs only for rules that have lines to test in it (compiling a glob list costs more
// than scanning a file, and most rules find nothing to test in a given file).
bool may_apply(const CompiledRule& r, bool test_file) {
  return !test_file || r.rule->scan_test_files == true;
}

bool globs_admit(const CompiledRule& r, std::string_view path) {
  if (r.include != nullptr && !r.include->matches_any(path)) return false;
  if (r.exclude != nullptr && r.exclude->matches_any(path)) return false;
  return true;
}

enum class Admission : uint8_t { unknown, yes, no };

// Per-worker buffers, reused from file to file.
struct Scratch {
  std::string text;
  std::vector<uint32_t> line_starts;
  std::vector<uint32_t> last_line;
  std::vector<uint32_t> always;  // applicable rules run on every line of this file
  std::vector<LiteralScanner::Candidate> candidates;  // in line order
  std::vector<LiteralScanner::Candidate> by_rule;     // the same, in rule order
  std::vector<uint32_t> rule_starts;
  std::vector<std::vector<Hit>> hits;
  std::vector<Admission> admitted;
  std::vector<MatchBudget> budgets;
  std::vector<ByteSpan> comments;  // of the current file, once a rule needs them
  std::string masked;
  std::unordered_map<uint32_t, uint32_t> stored;  // line index -> its position in `texts`
  std::vector<StoredLine> texts;
  std::vector<RuleHit> rule_hits;
  std::vector<uint32_t> bounded;
  std::string lines;
};

constexpr uint32_t kNotHere = UINT32_MAX;

// Reads the file, or the content standing in for it, into the scratch buffer as text; nothing
// when it cannot be read.
std::optional<SourceKind> load_text(const ScanPlan& plan, std::string_view path,
                                    std::string& text) {
  if (plan.contents != nullptr) {
    if (auto it = plan.contents->find(path); it != plan.contents->end()) {
      text = it->second;
      return decode_source(text);
    }
  }
  std::string full = platform::join_path(plan.project_root, path);
  if (plan.regular_files_only && !platform::is_regular_file(full)) return std::nullopt;
  if (!platform::read_file_into(full, text)) return std::nullopt;
  return decode_source(text);
}

// Lines end at "\n" (a "\r" before it stays); text ending in "\n" has one more, empty, line.
void split_lines(const std::string& text, std::vector<uint32_t>& starts) {
  starts.clear();
  starts.push_back(0);
  const char* p = text.data();
  size_t pos = 0;
  while (const void* nl = std::memchr(p + pos, '\n', text.size() - pos)) {
    pos = static_cast<size_t>(static_cast<const char*>(nl) - p) + 1;
    starts.push_back(static_cast<uint32_t>(pos));
  }
}

std::string_view line_at(const std::string& text, const std::vector<uint32_t>& starts,
                         size_t index) {
  size_t begin = starts[index];
  size_t end = index + 1 < starts.size() ? starts[index + 1] - 1 : text.size();
  return std::string_view(text.data() + begin, end - begin);
}

// Keeps hit line `number`'s text: in the file's own buffer, or, when it is long and a temporary
// file can be had, there.
StoredLine store_line(const ScanPlan& plan, uint32_t number, std::string_view line,
                      std::string& lines) {
  const auto size = static_cast<uint32_t>(line.size());
  if (plan.spill_lines_over > 0 && line.size() > plan.spill_lines_over) {
    std::call_once(plan.spill_once, [&] {
      if (auto made = platform::SpillFile::create()) plan.spill = std::move(*made);
    });
    if (plan.spill) {
      if (auto at = plan.spill->append(line)) {
        return StoredLine{number, size, *at | StoredLine::kSpilled};
      }
    }
  }
  StoredLine stored{number, size, lines.size()};
  lines.append(line);
  return stored;
}

FileSlot scan_file(const ScanPlan& plan, std::string_view path, Scratch& s) {
  const size_t rule_count = plan.rules.size();
  const bool test_file = is_test_file(path);
  // The literal scan passes over the rules that cannot apply; a file no rule may apply to is not
  // read at all.
  s.last_line.assign(rule_count, kNotHere);
  bool any = false;
  for (size_t r = 0; r < rule_count; ++r) {
    if (!may_apply(plan.rules[r], test_file)) continue;
    s.last_line[r] = 0;
    any = true;
  }
  if (!any) return {};

  std::optional<SourceKind> kind = load_text(plan, path, s.text);
  if (!kind) return {};
  if (*kind == SourceKind::binary) return FileSlot{std::nullopt, *kind};
  // Files over 4 GiB would overflow the line offsets; they are not source files.
  if (s.text.size() >= kNotHere) return {};
  split_lines(s.text, s.line_starts);

  s.always.clear();
  bool any_prefiltered = false;
  for (uint32_t r = 0; r < rule_count; ++r) {
    const CompiledRule& rule = plan.rules[r];
    if (s.last_line[r] == kNotHere) continue;
    if (!rule.prefiltered) {
      s.always.push_back(r);
      s.last_line[r] = kNotHere;  // not again through the literal scan
    } else {
      any_prefiltered = true;
    }
  }
  s.hits.resize(rule_count);
  for (auto& h : s.hits) h.clear();
  // Per rule: unknown until a line asks, then whether the globs admit the file.
  s.admitted.assign(rule_count, Admission::unknown);
  s.budgets.assign(rule_count, MatchBudget::for_file(s.text.size(), plan.match_allowance));
  auto admitted = [&](uint32_t r) {
    if (s.admitted[r] == Admission::unknown) {
      s.admitted[r] = globs_admit(plan.rules[r], path) ? Admission::yes : Admission::no;
    }
    return s.admitted[r] == Admission::yes;
  };

  // A line hit by several rules is stored once.
  s.stored.clear();
  s.texts.clear();
  s.lines.clear();
  auto store = [&](size_t index, std::string_view line) {
    auto [it, fresh] = s.stored.try_emplace(static_cast<uint32_t>(index));
    if (fresh) {
      it->second = static_cast<uint32_t>(s.texts.size());
      s.texts.push_back(store_line(plan, static_cast<uint32_t>(index + 1), line, s.lines));
    }
    return it->second;
  };
  // The file is lexed for comments only when a rule with a region has a line to test in it.
  const CommentSyntax syntax = plan.any_region ? comment_syntax_for(path) : CommentSyntax::none;
  bool lexed = false;
  auto test = [&](uint32_t r, size_t index) {
    std::string_view line = line_at(s.text, s.line_starts, index);
    std::string_view tested = line;
    if (plan.rules[r].region != MatchRegion::anywhere && syntax != CommentSyntax::none) {
      if (!lexed) {
        find_comments(s.text, syntax, s.comments);
        lexed = true;
      }
      auto view =
          region_view(line, s.line_starts[index], s.comments, plan.rules[r].region, s.masked);
      if (!view) return;
      tested = *view;
    }
    if (plan.rules[r].matcher->test_valid_utf8(tested, s.budgets[r]) ==
        CompiledPattern::Match::yes) {
      s.hits[r].push_back(Hit{static_cast<uint32_t>(index + 1), store(index, line)});
    }
  };

  s.candidates.clear();
  if (any_prefiltered) plan.literals.scan(s.text, s.line_starts, s.last_line, s.candidates);
  // One rule's tests on a file run back to back, so the time its budget measures is its own: the
  // candidates, which come in line order, are counted out by rule and so stay in line order.
  s.rule_starts.assign(rule_count + 1, 0);
  for (const auto& c : s.candidates) ++s.rule_starts[c.rule + 1];
  for (size_t r = 0; r < rule_count; ++r) s.rule_starts[r + 1] += s.rule_starts[r];
  s.by_rule.resize(s.candidates.size());
  for (const auto& c : s.candidates) s.by_rule[s.rule_starts[c.rule]++] = c;
  for (const auto& c : s.by_rule) {
    if (admitted(c.rule)) test(c.rule, c.line);
  }
  for (uint32_t r : s.always) {
    if (!admitted(r)) continue;
    for (size_t i = 0; i < s.line_starts.size(); ++i) test(r, i);
  }

  // A rule that reached its bound counts as not matching the file at all, whatever it found
  // before: which lines it got to would depend on the machine's speed.
  // The slot holds exactly what was found: copies of the scratch buffers, which stay with the
  // worker for the next file.
  FileSlot out{std::nullopt, *kind};
  s.rule_hits.clear();
  s.bounded.clear();
  for (uint32_t r = 0; r < rule_count; ++r) {
    if (s.budgets[r].exhausted) {
      s.bounded.push_back(r);
    } else {
      for (const Hit& hit : s.hits[r]) s.rule_hits.push_back(RuleHit{r, hit.text});
    }
  }
  if (s.rule_hits.empty() && s.bounded.empty()) return out;
  out.found.emplace(s.texts, s.rule_hits, s.bounded, s.lines);
  return out;
}

// What the scan of every path leaves: each one's kind, and the files with something found, in
// list order whatever order they finish in (a repository's files mostly have nothing).
struct ScanOutcome {
  std::vector<SourceKind> kinds;
  std::vector<FileSlot::Found> found;
};

// Scans every path, on up to `threads` threads.
ScanOutcome scan_all(const ScanPlan& plan, const PackedPaths& paths, unsigned threads) {
  ScanOutcome out;
  out.kinds.resize(paths.size());
  std::mutex found_mutex;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  platform::for_each_index(paths.size(), threads, [&] {
    return [&, scratch = Scratch{}, path = std::string()](size_t i) mutable {
      FileSlot slot = scan_file(plan, paths.get(i, path), scratch);
      out.kinds[i] = slot.kind;
      if (slot.found) {
        slot.found->path = static_cast<uint32_t>(i);
        std::lock_guard<std::mutex> lock(found_mutex);
        out.found.push_back(std::move(*slot.found));
      }
      // A big file's buffers are not kept for the rest of the scan (moved out, as assigning an
      // empty string would keep the old one's capacity).
      if (scratch.text.capacity() >= platform::kOwnMappingFrom) {
        Scratch spent = std::move(scratch);
        scratch = Scratch{};
      }
    };
  });
  std::sort(out.found.begin(), out.found.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return out;
}

}  // namespace

std::string bounded_match_message(std::string_view path, std::string_view rule_id) {
  return fmt::format("{}: rule {} reached its matching limit — counted as not matching this file",
                     path, rule_id);
}

const Pattern& RegexFindings::rule(size_t i) const {
  auto end = std::upper_bound(rule_ends.begin(), rule_ends.end(), static_cast<uint32_t>(i));
  return *rules[static_cast<size_t>(end - rule_ends.begin())];
}

std::string_view RegexFindings::full_line(size_t i, std::string& scratch) const {
  const StoredLine& text = texts[hits[i].text];
  if (!text.spilled()) return std::string_view(lines).substr(text.at, text.size);
  if (!spill || !spill->read(text.offset(), text.size, scratch)) {
    throw std::runtime_error("temporary file: a stored line could not be read back");
  }
  return scratch;
}

void RegexFindings::get(size_t i, Violation& out) const {
  const Pattern& r = rule(i);
  out.id = r.id;
  out.severity = r.severity;
  out.category = r.category;
  out.file = file(i);
  out.line = line(i);
  std::string_view text = full_line(i, out.full_line);
  if (text.data() != out.full_line.data()) out.full_line.assign(text);
  out.text = line_excerpt(out.full_line);
  out.resolution = r.resolution;
  out.engine = "regex";
}

RegexStageFindings run_regex_stage_compact(const std::vector<Pattern>& rules, ScopeKind scope,
                                           const std::string& project_root, const PathList& paths,
                                           const RegexStageOptions& options) {
  return run_regex_stage_compact(rules, scope, project_root, PackedPaths(paths), options);
}

RegexStageFindings run_regex_stage_compact(const std::vector<Pattern>& rules, ScopeKind scope,
                                           const std::string& project_root,
                                           const PackedPaths& paths,
                                           const RegexStageOptions& options) {
  if (paths.empty()) return {};
  std::unique_ptr<ScanPlan> plan = make_plan(rules, scope, project_root);
  if (plan->rules.empty()) return {};
  plan->contents = options.contents;
  plan->spill_lines_over = options.spill_lines_over;
  plan->match_allowance = options.match_allowance;
  ScanOutcome scanned = scan_all(*plan, paths, options.threads);
  std::vector<FileSlot::Found>& slots = scanned.found;

  RegexStageFindings result;
  std::set<std::string> noted;  // a path listed twice is noted once
  std::set<std::pair<uint32_t, std::string>> noted_bounds;
  std::string path;
  for (size_t i = 0, next = 0; i < paths.size(); ++i) {
    paths.get(i, path);
    std::optional<std::string> message = source_message(path, scanned.kinds[i]);
    if (message && noted.insert(path).second) result.messages.push_back(std::move(*message));
    if (next == slots.size() || slots[next].path != i) continue;
    for (uint32_t r : slots[next++].bounded()) {
      if (noted_bounds.emplace(r, path).second) {
        result.messages.push_back(bounded_match_message(path, plan->rules[r].rule->id));
      }
    }
  }

  // Each rule's hits by file: one (rule, slot) entry per run of a rule's hits in a slot, in the
  // order of rule, then path; of a path listed twice, the later slot with hits of the rule counts.
  struct RuleFile {
    uint32_t rule;
    uint32_t slot;
    uint32_t first;  // the run in the slot's hits
    uint32_t count;
  };
  std::vector<RuleFile> table;
  for (size_t i = 0; i < slots.size(); ++i) {
    std::span<const RuleHit> hits = slots[i].hits();
    for (size_t k = 0; k < hits.size();) {
      size_t end = k;
      while (end < hits.size() && hits[end].rule == hits[k].rule) ++end;
      table.push_back(RuleFile{hits[k].rule, static_cast<uint32_t>(i), static_cast<uint32_t>(k),
                               static_cast<uint32_t>(end - k)});
      k = end;
    }
  }
  // Paths compare as their positions do in an ascending list (a repository's); otherwise they
  // are decoded.
  std::string path_a;
  std::string path_b;
  auto path_order = [&](const RuleFile& a, const RuleFile& b) {
    const uint32_t at_a = slots[a.slot].path;
    const uint32_t at_b = slots[b.slot].path;
    if (paths.ascending()) return at_a < at_b ? -1 : at_a > at_b ? 1 : 0;
    const int order = paths.get(at_a, path_a).compare(paths.get(at_b, path_b));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  };
  std::stable_sort(table.begin(), table.end(), [&](const RuleFile& a, const RuleFile& b) {
    return a.rule != b.rule ? a.rule < b.rule : path_order(a, b) < 0;
  });
  size_t kept = 0;
  for (size_t k = 0; k < table.size(); ++k) {
    const bool replaced = k + 1 < table.size() && table[k + 1].rule == table[k].rule &&
                          path_order(table[k + 1], table[k]) == 0;
    if (!replaced) table[kept++] = table[k];
  }
  table.resize(kept);
  // A rule with `minFiles` reports only when that many files hit.
  kept = 0;
  for (size_t k = 0; k < table.size();) {
    size_t end = k;
    while (end < table.size() && table[end].rule == table[k].rule) ++end;
    if (end - k >= plan->rules[table[k].rule].rule->min_files.value_or(1)) {
      for (size_t j = k; j < end; ++j) table[kept++] = table[j];
    }
    k = end;
  }
  table.resize(kept);

  RegexFindings& found = result.findings;
  for (const CompiledRule& rule : plan->rules) found.rules.push_back(rule.rule);
  found.spill = plan->spill;
  // The files with findings, in the order they first report; each one's texts join the findings'.
  std::vector<uint32_t> reported;
  size_t hit_count = 0;
  size_t text_count = 0;
  size_t line_bytes = 0;
  for (const RuleFile& entry : table) {
    FileSlot::Found& from = slots[entry.slot];
    hit_count += entry.count;
    if (from.file != UINT32_MAX) continue;
    from.file = static_cast<uint32_t>(reported.size());
    reported.push_back(entry.slot);
    text_count += from.texts().size();
    line_bytes += from.lines().size();
  }
  found.paths.reserve(reported.size(), [&] {
    size_t bytes = 0;
    for (uint32_t slot : reported) bytes += paths.get(slots[slot].path, path).size();
    return bytes;
  }());
  found.texts.reserve(text_count);
  found.lines.reserve(line_bytes);
  for (uint32_t slot : reported) {
    FileSlot::Found& from = slots[slot];
    found.paths.push_back(paths.get(from.path, path));
    from.first_text = static_cast<uint32_t>(found.texts.size());
    for (StoredLine text : from.texts()) {
      if (!text.spilled()) text.at += found.lines.size();
      found.texts.push_back(text);
    }
    found.lines.append(from.lines());
  }
  found.hits.reserve(hit_count);
  found.rule_ends.assign(plan->rules.size(), 0);
  for (const RuleFile& entry : table) {
    const FileSlot::Found& from = slots[entry.slot];
    for (uint32_t h = entry.first; h < entry.first + entry.count; ++h) {
      found.hits.push_back(RegexFindings::Hit{from.file, from.first_text + from.hits()[h].text});
    }
    found.rule_ends[entry.rule] = static_cast<uint32_t>(found.hits.size());
  }
  // Rules without findings end where the one before them does.
  for (size_t r = 1; r < found.rule_ends.size(); ++r) {
    found.rule_ends[r] = std::max(found.rule_ends[r], found.rule_ends[r - 1]);
  }
  return result;
}

RegexStageResult run_regex_stage(const std::vector<Pattern>& rules, ScopeKind scope,
                                 const std::string& project_root, const PathList& paths,
                                 const RegexStageOptions& options) {
  RegexStageFindings compact = run_regex_stage_compact(rules, scope, project_root, paths, options);
  RegexStageResult result;
  result.messages = std::move(compact.messages);
  result.violations.resize(compact.findings.size());
  for (size_t i = 0; i < compact.findings.size(); ++i) {
    compact.findings.get(i, result.violations[i]);
  }
  return result;
}

}  // namespace tarnwick
