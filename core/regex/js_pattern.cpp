// Rule patterns compiled with PCRE2 (8-bit, UTF + UCP), JIT-compiled where the library allows.
#include "core/regex/js_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>

#include <array>
#include <mutex>

#include "core/regex/js_rewrite.h"
#include "core/regex/literals.h"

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

// Match data, match context and JIT stack of one thread, reused by every pattern it tests.
class ThreadMatchState {
 public:
  ThreadMatchState()
      : context_(pcre2_match_context_create(nullptr)),
        data_(pcre2_match_data_create(1, nullptr)),
        jit_stack_(jit_available() ? pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)
                                   : nullptr) {
    if (context_ != nullptr) {
      pcre2_set_match_limit(context_, kMatchLimit);
      pcre2_set_heap_limit(context_, kHeapLimitKib);
      if (jit_stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
    }
  }
  ~ThreadMatchState() {
    pcre2_match_data_free(data_);
    pcre2_jit_stack_free(jit_stack_);
    pcre2_match_context_free(context_);
  }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;

  bool ready() const { return context_ != nullptr && data_ != nullptr; }
  pcre2_match_context* context() const { return context_; }
  pcre2_match_data* data() const { return data_; }

 private:
  pcre2_match_context* context_;
  pcre2_match_data* data_;
  pcre2_jit_stack* jit_stack_;
};

ThreadMatchState& thread_match_state() {
  thread_local ThreadMatchState state;
  return state;
}

}  // namespace

// A pattern is compiled to machine code on its first test, not at compilation: rule validation
// at load time, and runs that end before matching (no file to scan), never pay for it.
struct CompiledPattern::Impl {
  pcre2_code* code = nullptr;
  // Every test passes through `jit_once` before it touches `code`, so the in-place compilation
  // to machine code never races with a match.
  mutable std::once_flag jit_once;
  mutable bool jit = false;
  std::string engine_pattern;
  JsFlags flags;
  std::vector<std::string> literals;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { pcre2_code_free(code); }

  // Compiles to machine code on first use; false when JIT is unavailable or fails (the
  // interpreter then matches the same way, only slower).
  bool machine_code() const {
    std::call_once(jit_once, [this] {
      jit = jit_available() && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    });
    return jit;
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

  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) {
    return std::unexpected(
        fmt::format("Error compiling regex: {}", error_text(PCRE2_ERROR_NOMEMORY)));
  }
  pcre2_set_parens_nest_limit(context, kNestLimit);
  // Carriage returns are line breaks as in JavaScript: "." does not match one (without "s"), and
  // with "m" "^" and "$" match beside one. A CRLF file's lines keep their final "\r".
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);

  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  const auto& text = impl->engine_pattern;
  impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options,
                             &error_code, &error_offset, context);
  pcre2_compile_context_free(context);
  if (impl->code == nullptr) {
    if (is_capacity_error(error_code)) {
      return std::unexpected(fmt::format("Error compiling regex: {}", error_text(error_code)));
    }
    return std::unexpected(
        fmt::format("Parsing error at position {}: {}", error_offset, error_text(error_code)));
  }

  impl->literals = tarnwick::required_literals(text, impl->flags.ignore_case);
  return CompiledPattern(std::move(impl));
}

}  // namespace tarnwick
