// Rule patterns compiled with PCRE2 (8-bit, UTF + UCP), JIT-compiled where the library allows.
#include "core/regex/js_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

#include "core/platform/clock.h"
#include "core/platform/text.h"
#include "core/regex/js_rewrite.h"
#include "core/regex/linear_filter.h"
#include "core/regex/literals.h"
#include "core/regex/repeat_callouts.h"

namespace tarnwick {
namespace {

constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kNestLimit = 250;
// Bounds on the memory one match may take: the interpreter's backtracking frames and the JIT
// stack. The match limit bounds the steps; these keep a deep backtrack on a long line from
// growing the frames (and the time spent allocating them) without end.
constexpr uint32_t kHeapLimitKib = 64 * 1024;
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 64 * 1024 * 1024;

std::string error_text(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  const int n = pcre2_get_error_message(code, buffer.data(), buffer.size());
  if (n < 0) return fmt::format("error {}", code);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
}

// Compile failures that are about size or the library itself rather than the pattern's syntax.
bool is_capacity_error(int code) {
  switch (code) {
    case PCRE2_ERROR_PATTERN_TOO_LARGE:
    case PCRE2_ERROR_NOMEMORY:
    case PCRE2_ERROR_HEAP_FAILED:
    case PCRE2_ERROR_PATTERN_TOO_COMPLICATED:
    case PCRE2_ERROR_PATTERN_STRING_TOO_LONG:
    case PCRE2_ERROR_INTERNAL_UNEXPECTED_REPEAT:
    case PCRE2_ERROR_INTERNAL_CODE_OVERFLOW:
    case PCRE2_ERROR_INTERNAL_STUDY_ERROR:
    case PCRE2_ERROR_INTERNAL_OVERRAN_WORKSPACE:
    case PCRE2_ERROR_INTERNAL_MISSING_SUBPATTERN:
    case PCRE2_ERROR_INTERNAL_UNKNOWN_NEWLINE:
    case PCRE2_ERROR_INTERNAL_PARSED_OVERFLOW:
    case PCRE2_ERROR_INTERNAL_BAD_CODE_LOOKBEHINDS:
    case PCRE2_ERROR_INTERNAL_BAD_CODE_AUTO_POSSESS:
    case PCRE2_ERROR_INTERNAL_BAD_CODE:
    case PCRE2_ERROR_INTERNAL_BAD_CODE_IN_SKIP:
      return true;
    default:
      return false;
  }
}

bool jit_available() {
  static const bool available = [] {
    uint32_t jit = 0;
    return pcre2_config(PCRE2_CONFIG_JIT, &jit) >= 0 && jit == 1;
  }();
  return available;
}

// Match data, match contexts and JIT stack of one thread, reused by every pattern it tests. The
// windowed context carries an offset limit and a callout, which the plain form of a pattern
// must not be given.
class ThreadMatchState {
 public:
  ThreadMatchState()
      : context_(make_context()),
        windowed_context_(make_context()),
        data_(pcre2_match_data_create(1, nullptr)),
        jit_stack_(jit_available() ? pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)
                                   : nullptr) {
    for (pcre2_match_context* c : {context_, windowed_context_}) {
      if (c != nullptr && jit_stack_ != nullptr) pcre2_jit_stack_assign(c, nullptr, jit_stack_);
    }
  }
  ~ThreadMatchState() {
    pcre2_match_data_free(data_);
    pcre2_jit_stack_free(jit_stack_);
    pcre2_match_context_free(context_);
    pcre2_match_context_free(windowed_context_);
  }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;

  bool ready() const {
    return context_ != nullptr && windowed_context_ != nullptr && data_ != nullptr;
  }
  pcre2_match_context* context() const { return context_; }
  pcre2_match_context* windowed_context() const { return windowed_context_; }
  pcre2_match_data* data() const { return data_; }

 private:
  static pcre2_match_context* make_context() {
    pcre2_match_context* c = pcre2_match_context_create(nullptr);
    if (c != nullptr) {
      pcre2_set_match_limit(c, kMatchLimit);
      pcre2_set_heap_limit(c, kHeapLimitKib);
    }
    return c;
  }

  pcre2_match_context* context_;
  pcre2_match_context* windowed_context_;
  pcre2_match_data* data_;
  pcre2_jit_stack* jit_stack_;
};

ThreadMatchState& thread_match_state() {
  thread_local ThreadMatchState state;
  return state;
}

// Reads the thread's processor time: nothing, with the budget exhausted, once more than the
// allowance has passed since the first reading.
std::optional<std::chrono::nanoseconds> reading(MatchBudget& budget) {
  const std::chrono::nanoseconds now = platform::thread_cpu_time();
  if (!budget.started) budget.started = now;
  if (now - *budget.started <= budget.allowance) return now;
  budget.exhausted = true;
  return std::nullopt;
}

bool within_allowance(MatchBudget& budget) { return reading(budget).has_value(); }

// What is left of the allowance at the reading `now`.
std::chrono::nanoseconds left(const MatchBudget& budget, std::chrono::nanoseconds now) {
  return budget.allowance - (now - *budget.started);
}

// Counts `units` of untimed work (see MatchBudget::untimed) and reads
// the clock once there are kUntimedBytes of them.
bool charge(MatchBudget& budget, uint64_t units) {
  budget.untimed += units;
  if (budget.untimed < MatchBudget::kUntimedBytes) return true;
  budget.untimed = 0;
  return within_allowance(budget);
}

// The callouts of a long line's search: before every item of a pattern with back-references (the
// engine's automatic callouts), or before every entry into an unbounded repeat and, for some
// patterns, at the start of every attempt (see with_repeat_callouts). Abandons the match once the
// budget is spent. An entry into a repeat may scan the rest of the line, so it is charged by what
// is left of the line: the clock is read after at most a few megabytes of such scanning. An
// attempt's counted steps are bounded by the engine's limit; its start is charged a sixteenth of
// that rate, so that a pattern tried at every other byte of a bundle reads the clock rarely.
constexpr uint64_t kBytesPerRepeatUnit = 4096;
constexpr uint64_t kBytesPerAttemptUnit = 16 * kBytesPerRepeatUnit;
int budget_callout(pcre2_callout_block* block, void* data) {
  const uint64_t left = block->subject_length - block->current_position;
  uint64_t units = 8;
  if (block->callout_number == kRepeatCallout) units += left / kBytesPerRepeatUnit;
  if (block->callout_number == kAttemptCallout) units += left / kBytesPerAttemptUnit;
  return charge(*static_cast<MatchBudget*>(data), units) ? 0 : PCRE2_ERROR_CALLOUT;
}

pcre2_code* compile_code(const std::string& text, uint32_t options, int& error_code,
                         PCRE2_SIZE& error_offset) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) {
    error_code = PCRE2_ERROR_NOMEMORY;
    return nullptr;
  }
  pcre2_set_parens_nest_limit(context, kNestLimit);
  // Carriage returns are line breaks as in JavaScript: "." does not match one (without "s"), and
  // with "m" "^" and "$" match beside one. A CRLF file's lines keep their final "\r".
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options,
                                   &error_code, &error_offset, context);
  pcre2_compile_context_free(context);
  return code;
}

// A window that took longer than this per byte of its line has cost more than the linear-time
// screen's pass over the line would.
constexpr std::chrono::nanoseconds kScreenAfterPerByte{2};

// Start positions tried by the first window of a long line: as many as keep the window's work
// near 16 million steps for a pattern that reads to the end of the line from each of them. A line
// of kWindowedLineBytes or less is one such window.
size_t first_window(size_t line_bytes) {
  return std::max<size_t>(16, (size_t{1} << 24) / std::max<size_t>(line_bytes, 1));
}

// The step limit of one attempt in a long line: room for a pass over the whole line and back
// (a `.*` that runs to the end and backtracks), as on a short line.
uint32_t windowed_match_limit(size_t line_bytes) {
  return static_cast<uint32_t>(
      std::clamp<uint64_t>(uint64_t{2} * line_bytes, kMatchLimit, UINT32_MAX));
}

// How much larger the next window is: 64-fold after a cheap window or when even a window 64 times
// as costly fits in what is left of the allowance, then 16-fold when that fits, else 4-fold. A
// cheap pattern needs a handful of windows for a line of megabytes, and an expensive one is
// looked at before it can overrun the allowance by much.
constexpr std::chrono::microseconds kCheapWindow{200};
size_t growth(std::chrono::nanoseconds took, std::chrono::nanoseconds left) {
  if (took < kCheapWindow || took * 64 < left) return 64;
  return took * 16 < left ? 16 : 4;
}

}  // namespace

// A pattern is compiled to machine code on its first test, not at compilation: rule validation
// at load time, and runs that end before matching (no file to scan), never pay for it. Its
// windowed form (see MatchBudget) is compiled on its first long line.
struct CompiledPattern::Impl {
  pcre2_code* code = nullptr;
  uint32_t options = 0;
  // Every test passes through `jit_once` (or `windowed_once`) before it touches `code` (or
  // `windowed`), so compiling never races with a match.
  mutable std::once_flag jit_once;
  mutable bool jit = false;
  mutable std::once_flag windowed_once;
  mutable pcre2_code* windowed = nullptr;
  mutable bool windowed_jit = false;
  mutable bool windowed_callouts = false;
  bool anchored = false;  // can match only at the start of a line
  mutable std::once_flag screen_first_once;
  mutable bool screen_first = false;
  mutable std::once_flag filter_once;
  mutable std::unique_ptr<LinearFilter> filter;
  std::string engine_pattern;
  JsFlags flags;
  std::vector<std::string> literals;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    pcre2_code_free(code);
    pcre2_code_free(windowed);
  }

  // Compiles to machine code on first use; false when JIT is unavailable or fails (the
  // interpreter then matches the same way, only slower).
  bool machine_code() const {
    std::call_once(jit_once, [this] {
      jit = jit_available() && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    });
    return jit;
  }

  // The form searched window by window: compiled to honour an offset limit, with callouts so the
  // clock is read inside a window too: for a pattern with back-references before every item
  // (comparing a reference is work the engine does not count, so `(?<x>a+)\k<x>b` is quadratic at
  // a single start position); for any other before every entry into an unbounded repeat (a
  // character repeat's scanning is not counted either: `a*a*[0-9]`) and, where choices alone can
  // make an attempt costly, at the start of every attempt; or before every item where the
  // pattern's syntax is not followed. Null when it does not compile; the plain form then serves,
  // charged after the line.
  const pcre2_code* windowed_code() const {
    std::call_once(windowed_once, [this] {
      uint32_t backrefs = 0;
      (void)pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &backrefs);
      const uint32_t windowed_options = options | PCRE2_USE_OFFSET_LIMIT;
      int error_code = 0;
      PCRE2_SIZE error_offset = 0;
      if (backrefs == 0) {
        if (auto text = with_repeat_callouts(engine_pattern, anchored)) {
          windowed = compile_code(*text, windowed_options, error_code, error_offset);
          windowed_callouts = *text != engine_pattern;
        }
      }
      if (windowed == nullptr) {
        windowed = compile_code(engine_pattern, windowed_options | PCRE2_AUTO_CALLOUT, error_code,
                                error_offset);
        windowed_callouts = true;
      }
      windowed_jit = windowed != nullptr && jit_available() &&
                     pcre2_jit_compile(windowed, PCRE2_JIT_COMPLETE) == 0;
    });
    return windowed;
  }

  // Whether a long line is screened before its first window: for a pattern that repeats `.`
  // without bound and is not anchored. Decided from the widened text alone, so the screen itself
  // is compiled only for a line that needs it.
  bool screens_first() const {
    std::call_once(screen_first_once, [this] {
      if (anchored) return;
      const auto widened = widen_for_linear_search(engine_pattern, flags.multiline);
      screen_first = widened && widened->repeats_any_character;
    });
    return screen_first;
  }

  // The linear-time screen (see LinearFilter), built for the first long line that needs it.
  const LinearFilter* linear_filter() const {
    std::call_once(filter_once, [this] {
      filter = LinearFilter::build(engine_pattern, flags.ignore_case, flags.multiline);
    });
    return filter.get();
  }

  // Whether the screen shows that `line` holds no match. It is asked only when its worst case
  // fits in what is left of the allowance at the reading `now`.
  static bool screened_out(const LinearFilter& screen, std::string_view line,
                           const MatchBudget& budget, std::chrono::nanoseconds now) {
    return screen.worst_cost(line.size()) <= left(budget, now) && !screen.may_match(line);
  }

  int run(std::string_view line, bool utf8_checked) const {
    ThreadMatchState& state = thread_match_state();
    if (!state.ready()) return PCRE2_ERROR_NOMEMORY;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(line.data());
    if (machine_code() && utf8_checked) {
      return pcre2_jit_match(code, subject, line.size(), 0, 0, state.data(), state.context());
    }
    return pcre2_match(code, subject, line.size(), 0, utf8_checked ? PCRE2_NO_UTF_CHECK : 0,
                       state.data(), state.context());
  }

  // Searches a long line window by window: each call may start a match only at the positions of
  // its window (the offset limit), with the whole line as subject, so lookarounds and anchors
  // see what they would in one call, and the first match found is the one call's. The clock is
  // read after every window.
  int run_windowed(std::string_view line, bool utf8_checked, MatchBudget& budget) const {
    const pcre2_code* w = windowed_code();
    if (w == nullptr) {
      const int rc = run(line, utf8_checked);
      return within_allowance(budget) ? rc : PCRE2_ERROR_CALLOUT;
    }
    ThreadMatchState& state = thread_match_state();
    if (!state.ready()) return PCRE2_ERROR_NOMEMORY;
    pcre2_match_context* context = state.windowed_context();
    pcre2_set_callout(context, windowed_callouts ? budget_callout : nullptr, &budget);
    pcre2_set_match_limit(context, windowed_match_limit(line.size()));
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(line.data());
    const bool use_jit = windowed_jit && utf8_checked;
    std::optional<std::chrono::nanoseconds> last = reading(budget);
    if (!last) return PCRE2_ERROR_CALLOUT;
    size_t start = 0;
    size_t width = first_window(line.size());
    // The screen reads valid UTF-8 only; an invalid line is left to the engine's check.
    bool screened = !utf8_checked && !platform::is_valid_utf8(line);
    // A pattern that reads to the end of the line from its start positions costs a pass over
    // the line in every window where it gets that far, so the screen goes first; for any other,
    // only once a window has turned out costly.
    if (!screened && screens_first()) {
      if (const LinearFilter* screen = linear_filter(); screen != nullptr) {
        screened = true;
        if (screened_out(*screen, line, budget, *last)) return PCRE2_ERROR_NOMATCH;
        last = reading(budget);
        if (!last) return PCRE2_ERROR_CALLOUT;
      }
    }
    // Once the allowance is spent or the engine stopped at a limit, a line the screen has not yet
    // been asked about gets one pass of it, at most one more allowance: where it rules out a
    // match, the answer is exact after all.
    auto stopped = [&](int rc) {
      if (screened) return rc;
      const LinearFilter* screen = linear_filter();
      if (screen == nullptr || screen->worst_cost(line.size()) > budget.allowance ||
          screen->may_match(line)) {
        return rc;
      }
      budget.exhausted = false;
      return PCRE2_ERROR_NOMATCH;
    };
    for (;;) {
      const size_t limit = std::min(line.size(), start + width - 1);
      pcre2_set_offset_limit(context, limit);
      const int rc =
          use_jit ? pcre2_jit_match(w, subject, line.size(), start, 0, state.data(), context)
                  : pcre2_match(w, subject, line.size(), start,
                                utf8_checked ? PCRE2_NO_UTF_CHECK : 0, state.data(), context);
      if (rc >= 0) return rc;
      if (rc != PCRE2_ERROR_NOMATCH) return stopped(rc);
      if (limit == line.size()) return rc;
      std::optional<std::chrono::nanoseconds> now = reading(budget);
      if (!now) return stopped(PCRE2_ERROR_CALLOUT);
      const std::chrono::nanoseconds took = *now - *last;
      if (!screened && took > kScreenAfterPerByte * static_cast<int64_t>(line.size())) {
        // The window cost more than a linear pass over the whole line would: ask whether any
        // match is possible at all before paying for more windows.
        screened = true;
        if (const LinearFilter* screen = linear_filter(); screen != nullptr) {
          if (screened_out(*screen, line, budget, *now)) return PCRE2_ERROR_NOMATCH;
          now = reading(budget);
          if (!now) return PCRE2_ERROR_CALLOUT;
        }
      }
      width *= growth(took, left(budget, *now));
      last = now;
      // The next window starts at a character's first byte; the positions inside the character
      // that holds `limit` were the previous window's.
      start = limit + 1;
      while (start < line.size() && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) {
        ++start;
      }
    }
  }

  int run(std::string_view line, bool utf8_checked, MatchBudget& budget) const {
    if (line.size() > MatchBudget::kWindowedLineBytes) {
      return run_windowed(line, utf8_checked, budget);
    }
    const int rc = run(line, utf8_checked);
    return charge(budget, line.size() + 16) ? rc : PCRE2_ERROR_CALLOUT;
  }
};

CompiledPattern::CompiledPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompiledPattern::CompiledPattern(CompiledPattern&&) noexcept = default;
CompiledPattern& CompiledPattern::operator=(CompiledPattern&&) noexcept = default;
CompiledPattern::~CompiledPattern() = default;

namespace {

CompiledPattern::Match to_match(int rc) {
  if (rc >= 0) return CompiledPattern::Match::yes;
  if (rc == PCRE2_ERROR_NOMATCH) return CompiledPattern::Match::no;
  return CompiledPattern::Match::error;
}

}  // namespace

CompiledPattern::Match CompiledPattern::test(std::string_view line) const {
  return to_match(impl_->run(line, false));
}

CompiledPattern::Match CompiledPattern::test_valid_utf8(std::string_view line) const {
  return to_match(impl_->run(line, true));
}

namespace {

CompiledPattern::Match budgeted(int rc, MatchBudget& budget) {
  CompiledPattern::Match m = to_match(rc);
  if (m == CompiledPattern::Match::error) budget.exhausted = true;
  return m;
}

}  // namespace

CompiledPattern::Match CompiledPattern::test_valid_utf8(std::string_view line,
                                                        MatchBudget& budget) const {
  if (budget.exhausted) return Match::error;
  return budgeted(impl_->run(line, true, budget), budget);
}

CompiledPattern::Match CompiledPattern::test(std::string_view line, MatchBudget& budget) const {
  if (budget.exhausted) return Match::error;
  return budgeted(impl_->run(line, false, budget), budget);
}

std::expected<bool, std::string> CompiledPattern::search(std::string_view line) const {
  const int rc = impl_->run(line, false);
  if (rc >= 0) return true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  return std::unexpected(fmt::format("Error executing regex: {}", error_text(rc)));
}

const std::string& CompiledPattern::engine_pattern() const { return impl_->engine_pattern; }
bool CompiledPattern::ignore_case() const { return impl_->flags.ignore_case; }
bool CompiledPattern::multiline() const { return impl_->flags.multiline; }
bool CompiledPattern::dot_all() const { return impl_->flags.dot_all; }
bool CompiledPattern::jit_compiled() const { return impl_->machine_code(); }
const std::vector<std::string>& CompiledPattern::required_literals() const {
  return impl_->literals;
}

std::expected<CompiledPattern, std::string> compile_js_pattern(std::string_view pattern,
                                                               std::string_view flags) {
  auto impl = std::make_unique<CompiledPattern::Impl>();
  impl->flags = parse_js_flags(flags);
  impl->engine_pattern = rewrite_js_pattern(pattern, flags);

  // Lines never hold "\n", and "$" without "m" matches only at the very end, as in JavaScript.
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
  if (impl->flags.ignore_case) options |= PCRE2_CASELESS;
  if (impl->flags.multiline) options |= PCRE2_MULTILINE;
  if (impl->flags.dot_all) options |= PCRE2_DOTALL;

  impl->options = options;

  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  const auto& text = impl->engine_pattern;
  impl->code = compile_code(text, options, error_code, error_offset);
  if (impl->code == nullptr) {
    if (is_capacity_error(error_code)) {
      return std::unexpected(fmt::format("Error compiling regex: {}", error_text(error_code)));
    }
    return std::unexpected(
        fmt::format("Parsing error at position {}: {}", error_offset, error_text(error_code)));
  }

  uint32_t all_options = 0;
  impl->anchored = pcre2_pattern_info(impl->code, PCRE2_INFO_ALLOPTIONS, &all_options) == 0 &&
                   (all_options & PCRE2_ANCHORED) != 0;
  impl->literals = tarnwick::required_literals(text, impl->flags.ignore_case);
  return CompiledPattern(std::move(impl));
}

}  // namespace tarnwick
