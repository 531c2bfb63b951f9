/*
 * Renders gated violations in three forms: a boxed, coloured report for people, a JSON document
 * and GitHub workflow commands. Each writer is a template over a source, either a plain list
 * (ListSource) or positions into a scan's findings (FindingsSource), so one body serves both. A
 * violation is built into a scratch value only when it is written, and passes through `shown`,
 * which masks credentials for the live-secret rule. Text collects in ChunkedOutput, which hands
 * the writer a megabyte at a time and sends the remainder when it is destroyed.
 */
#include "core/gate/report.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numeric>
#include <set>

#include "core/platform/text.h"
#include "core/platform/upper_case.h"

namespace tarnwick {

namespace {

// ANSI style sequences; every styled span in the human report ends with kReset, so a colour does
// not run into the following text.
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kReset = "\x1b[0m";

constexpr std::string_view kBoxTop = "╔═ TARNWICK ═════════════════════════════════════════╗";
constexpr std::string_view kBoxBottom = "╚═════════════════════════════════════════════════════╝";
// The headings end in spaces that pad them out between the box's two side bars.
constexpr std::string_view kEditedHeading = "TARNWICK — VIOLATIONS IN EDITED FILE               ";
constexpr std::string_view kStagedHeading = "VIOLATIONS IN STAGED FILES — COMMIT BLOCKED         ";
constexpr std::string_view kClosingLine =
    "False positive? NEVER edit suppressions.json yourself — ask the user via AskUserQuestion.";

// A prefix that opens a credential, and whether the token after it may hold '-' and '_' besides
// ASCII letters and digits.
struct CredentialKind {
  std::string_view prefix;
  bool allows_dash_underscore;
};
constexpr std::array<CredentialKind, 4> kCredentialKinds = {{
    {"sk_live_", false},
    {"pk_live_", false},
    {"whsec_", false},
    {"AIza", true},
}};
// How many token characters after the prefix stay readable; every later one becomes '*'.
constexpr size_t kShownCredentialChars = 4;

// ASCII only, so any byte outside ASCII ends the token.
bool is_credential_char(char c, const CredentialKind& kind) {
  bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return alnum || (kind.allows_dash_underscore && (c == '-' || c == '_'));
}

// Three lines and a blank one: the severity in upper case (red for "critical", yellow otherwise),
// the id and a dimmed file:line; then the text after "×" and the resolution after "✓".
void append_violation(std::string& out, const Violation& v) {
  std::string_view colour = v.severity == "critical" ? kRed : kYellow;
  out += fmt::format("{}{}[{}]{} {}{}{} {}{}:{}{}\n", kBold, colour,
                     platform::unicode_upper(v.severity), kReset, kBold, v.id, kReset, kDim, v.file,
                     v.line, kReset);
  out += fmt::format("  {}×{} {}\n", kDim, kReset, v.text);
  out += fmt::format("  {}✓{} {}\n\n", kBold, kReset, v.resolution);
}

// For the message part of a workflow command: '%' becomes %25 so no literal percent sign reads as
// an escape, and CR and LF would otherwise end the command early.
void append_escaped_message(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
}

// Workflow-command property values end at ":" and ",", so those are escaped too.
void append_escaped_property(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += "%3A";
        break;
      case ',':
        out += "%2C";
        break;
      default:
        out += c;
    }
  }
}

// The report's text gathered in a buffer that goes to the writer whenever it holds a megabyte.
class ChunkedOutput {
 public:
  explicit ChunkedOutput(const platform::Writer& out) : out_(out) {}
  // A copy would hold its own copy of the pending text and write it a second time when destroyed.
  ChunkedOutput(const ChunkedOutput&) = delete;
  ChunkedOutput& operator=(const ChunkedOutput&) = delete;
  // Flushing here sends whatever lies below a megabyte, including text appended after the last
  // piece_done, when the writing function returns.
  ~ChunkedOutput() { flush(); }

  std::string& buffer() { return buffer_; }

  // Called after each piece: passes the buffer on once it is large enough.
  void piece_done() {
    if (buffer_.size() >= kChunk) flush();
  }

  void flush() {
    // After one failed write `ok_` stays false and later chunks are dropped; the buffer is cleared
    // either way so it cannot grow without bound.
    if (ok_ && !buffer_.empty()) ok_ = out_.write(buffer_);
    buffer_.clear();
  }

 private:
  // 1 MiB; the buffer can pass it by up to one piece, since the size is checked only after each
  // piece.
  static constexpr size_t kChunk = size_t{1} << 20;
  const platform::Writer& out_;
  std::string buffer_;
  bool ok_ = true;
};

// Whether any of the eight bytes of `word` needs attention in a JSON string: a control character,
// a quote, a backslash or a byte outside ASCII.
bool needs_attention(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  // The usual zero-byte test: true exactly when some byte of `x` is zero.
  auto has_zero = [&](uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
  // Subtracting 0x20 from each byte sets the byte's high bit for bytes below 0x20 (0x0A becomes
  // 0xEA), and `~word` discards bytes whose high bit was already set. A true result only sends the
  // caller to the exact byte-by-byte path, so this costs speed, never correctness.
  bool control = ((word - kOnes * 0x20) & ~word & kHigh) != 0;
  // XOR with a repeated quote or backslash turns each matching byte into zero.
  return control || (word & kHigh) != 0 || has_zero(word ^ (kOnes * '"')) ||
         has_zero(word ^ (kOnes * '\\'));
}

// The JSON library's text of a string, for the rare value that is not valid UTF-8.
void append_json_string_by_library(std::string& out, std::string_view value) {
  // `replace` puts U+FFFD in place of invalid bytes instead of throwing; indentation -1 gives one
  // line, and ensure_ascii false leaves valid non-ASCII text unescaped.
  out += nlohmann::json(std::string(value))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Displayed copies only where the rule's findings are credentials.
const Violation& shown(const Violation& raw, Violation& masked) {
  // For the live-secret rule the masked copy goes into `masked`, so the returned reference holds
  // only until the next call that uses the same `masked`.
  if (raw.id != kLiveSecretRuleId) return raw;
  masked = for_display(raw);
  return masked;
}

// The reports read their violations through one of two sources: a list of violations, or
// positions in a scan's findings, where each violation is built when it is written.
class ListSource {
 public:
  explicit ListSource(const std::vector<Violation>& list) : list_(list) {}
  size_t size() const { return list_.size(); }
  std::string_view engine(size_t k) const { return list_[k].engine; }
  std::string_view file(size_t k) const { return list_[k].file; }
  uint32_t line(size_t k) const { return list_[k].line; }
  // Returns a reference into the list itself and leaves the scratch value untouched.
  const Violation& get(size_t k, Violation& /*scratch*/) const { return list_[k]; }

 private:
  const std::vector<Violation>& list_;
};

// Index k stands for `kept_[k]` in the findings; both references must outlive the source.
class FindingsSource {
 public:
  FindingsSource(const Findings& findings, const std::vector<size_t>& kept)
      : findings_(findings), kept_(kept) {}
  size_t size() const { return kept_.size(); }
  std::string_view engine(size_t k) const { return findings_.engine(kept_[k]); }
  std::string_view file(size_t k) const { return findings_.file(kept_[k]); }
  uint32_t line(size_t k) const { return findings_.line(kept_[k]); }
  // Rebuilds into `scratch`, so the returned reference is overwritten by the next `get` that uses
  // the same scratch.
  const Violation& get(size_t k, Violation& scratch) const {
    findings_.get(kept_[k], scratch);
    return scratch;
  }

 private:
  const Findings& findings_;
  const std::vector<size_t>& kept_;
};

// An empty engine falls in the "regex" group; sorting and the group headings both go through this,
// so they agree.
std::string_view group_of(std::string_view engine) {
  return engine.empty() ? std::string_view("regex") : engine;
}

}  // namespace

// Walks the text a byte at a time, tries each kind in array order and takes the first prefix that
// matches. After a prefix it keeps four token characters and stars the rest: "sk_live_abcdef12"
// becomes "sk_live_abcd****". A token of four characters or fewer stays whole. Scanning resumes
// after the token, so text inside it is never read as another prefix.
std::string mask_credentials(std::string_view text) {
  std::string out(text);
  size_t pos = 0;
  while (pos < out.size()) {
    const CredentialKind* found = nullptr;
    for (const CredentialKind& kind : kCredentialKinds) {
      if (std::string_view(out).substr(pos).starts_with(kind.prefix)) {
        found = &kind;
        break;
      }
    }
    if (found == nullptr) {
      ++pos;
      continue;
    }
    // The prefix itself is left readable.
    pos += found->prefix.size();
    size_t shown = 0;
    while (pos < out.size() && is_credential_char(out[pos], *found)) {
      if (shown < kShownCredentialChars) {
        ++shown;
      } else {
        out[pos] = '*';
      }
      ++pos;
    }
  }
  return out;
}

// Only `text` and `full_line` are masked; the other fields are copied unchanged.
Violation for_display(const Violation& v) {
  if (v.id != kLiveSecretRuleId) return v;
  Violation shown = v;
  shown.text = mask_credentials(v.text);
  shown.full_line = mask_credentials(v.full_line);
  return shown;
}

// is_infrastructure_failure searches text in this very form.
std::string warning_line(std::string_view text) { return fmt::format("⚠ TARNWICK: {}\n", text); }

std::string clean_line(size_t baselined) {
  // A clean run with nothing baselined prints nothing at all.
  if (baselined == 0) return {};
  return fmt::format("TARNWICK: clean ({} pre-existing baselined violation(s) ignored)\n",
                     baselined);
}

// Copies runs of plain bytes lazily: `plain_from` marks the start of the bytes still to be copied,
// which go out just before the next escape or at the end.
void append_json_string(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  const size_t start = out.size();
  out += '"';
  const char* p = value.data();
  const size_t n = value.size();
  size_t i = 0;
  size_t plain_from = 0;  // start of the bytes copied unchanged at the next escape or the end
  while (i < n) {
    // Fewer than eight bytes left are checked one at a time.
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (!needs_attention(word)) {
        i += 8;
        continue;
      }
    }
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80) {
      // Text outside ASCII is copied as it is once its run of non-ASCII bytes proves valid.
      size_t end = i;
      while (end < n && static_cast<unsigned char>(p[end]) >= 0x80) ++end;
      if (!platform::is_valid_utf8(value.substr(i, end - i))) {
        // Cuts away the partial string, opening quote included, so the library's text replaces it
        // rather than following it.
        out.resize(start);
        append_json_string_by_library(out, value);
        return;
      }
      i = end;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(p + plain_from, i - plain_from);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    ++i;
    plain_from = i;
  }
  out.append(p + plain_from, n - plain_from);
  out += '"';
}

namespace {

// Writes the box, then the violations sorted by group, file and line; the stable sort keeps scan
// order among equal keys. A group heading is written each time the group changes, and a summary
// counts violations and distinct files.
template <class Source>
void write_human(const Source& source, ScopeKind scope, size_t baselined,
                 const platform::Writer& writer) {
  ChunkedOutput chunks(writer);
  std::string& out = chunks.buffer();
  bool single_file = scope == ScopeKind::file;
  out += "\n";
  out += fmt::format("{}{}{}{}\n", kBold, kRed, kBoxTop, kReset);
  out += fmt::format("{}{}║ {}║{}\n", kBold, kRed, single_file ? kEditedHeading : kStagedHeading,
                     kReset);
  out += fmt::format("{}{}{}{}\n", kBold, kRed, kBoxBottom, kReset);
  out += "\n";

  // The order is sorted through positions: the violations themselves are not copied, and each
  // is built (and masked where it shows a credential) only to be written.
  std::vector<size_t> order(source.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    std::string_view group_a = group_of(source.engine(a));
    std::string_view group_b = group_of(source.engine(b));
    if (group_a != group_b) return group_a < group_b;
    std::string_view file_a = source.file(a);
    std::string_view file_b = source.file(b);
    if (file_a != file_b) return file_a < file_b;
    return source.line(a) < source.line(b);
  });

  std::set<std::string_view> files;
  Violation scratch;
  Violation masked;
  for (size_t k = 0; k < order.size(); ++k) {
    std::string_view group = group_of(source.engine(order[k]));
    if (k == 0 || group != group_of(source.engine(order[k - 1]))) {
      out += fmt::format("{}── {} ──{}\n", kBold, group, kReset);
    }
    append_violation(out, shown(source.get(order[k], scratch), masked));
    files.insert(source.file(order[k]));
    // Each violation is a piece; the summary below is sent by the destructor.
    chunks.piece_done();
  }

  out += fmt::format("{}{} violation(s) in {} file(s). {}{}\n", kBold, order.size(), files.size(),
                     single_file ? "Fix now while context is hot." : "Fix → retry commit.", kReset);
  if (baselined > 0) {
    out += fmt::format("{}{} pre-existing (baselined) violation(s) ignored.{}\n", kDim, baselined,
                       kReset);
  }
  out += kClosingLine;
  out += "\n\n";
}

template <class Source>
void write_json(const Source& source, bool blocked, bool infrastructure_failure,
                const platform::Writer& out) {
  // Keys in ascending byte order at both levels, as the JSON library orders them.
  ChunkedOutput chunks(out);
  std::string& buf = chunks.buffer();
  // An infrastructure failure outranks violations: a blocked run with a failed tool reports
  // "error" and exitCode 2.
  std::string_view status = infrastructure_failure ? "error" : blocked ? "violations" : "clean";
  buf += fmt::format(R"({{"exitCode":{},"schemaVersion":1,"status":"{}","violations":[)",
                     scan_exit_status(blocked, infrastructure_failure), status);
  Violation scratch;
  Violation masked;
  for (size_t i = 0; i < source.size(); ++i) {
    const Violation& v = shown(source.get(i, scratch), masked);
    // Every element but the first is preceded by a comma.
    buf += i == 0 ? R"({"category":)" : R"(,{"category":)";
    append_json_string(buf, v.category);
    buf += R"(,"engine":)";
    append_json_string(buf, v.engine);
    buf += R"(,"file":)";
    append_json_string(buf, v.file);
    buf += R"(,"fullLine":)";
    append_json_string(buf, v.full_line);
    buf += R"(,"id":)";
    append_json_string(buf, v.id);
    fmt::format_to(std::back_inserter(buf), R"(,"line":{},"resolution":)", v.line);
    append_json_string(buf, v.resolution);
    buf += R"(,"severity":)";
    append_json_string(buf, v.severity);
    buf += R"(,"text":)";
    append_json_string(buf, v.text);
    buf += '}';
    chunks.piece_done();
  }
  buf += "]}\n";
}

template <class Source>
void write_github(const Source& source, bool infrastructure_failure, const platform::Writer& out) {
  ChunkedOutput chunks(out);
  std::string& buf = chunks.buffer();
  if (infrastructure_failure) {
    buf += "::error title=tarnwick/infrastructure::required scanner unavailable or failed\n";
  }
  Violation scratch;
  Violation masked;
  for (size_t i = 0; i < source.size(); ++i) {
    const Violation& v = shown(source.get(i, scratch), masked);
    buf += "::error file=";
    append_escaped_property(buf, v.file);
    fmt::format_to(std::back_inserter(buf), ",line={},title=", v.line);
    append_escaped_property(buf, "tarnwick/");
    append_escaped_property(buf, v.id);
    buf += "::";
    append_escaped_message(buf, v.id);
    buf += ": ";
    append_escaped_message(buf, v.text);
    buf += " Fix: ";
    append_escaped_message(buf, v.resolution);
    buf += '\n';
    chunks.piece_done();
  }
}

}  // namespace

// Collects the report into a string; the chunking hands the text to the buffer writer in pieces.
std::string human_report(const std::vector<Violation>& kept, ScopeKind scope, size_t baselined) {
  std::string text;
  write_human(ListSource(kept), scope, baselined, platform::Writer::to_buffer(text));
  return text;
}

void write_human_report(const Findings& findings, const std::vector<size_t>& kept, ScopeKind scope,
                        size_t baselined, const platform::Writer& out) {
  write_human(FindingsSource(findings, kept), scope, baselined, out);
}

bool is_infrastructure_failure(const std::vector<std::string>& scan_messages) {
  // A message counts as a failure when any marker appears anywhere in it.
  static constexpr std::array<std::string_view, 7> kMarkers = {
      "binary not found", "skipped:",         " crashed:",        "timed out",
      "failed:",          "killed by signal", "JSON parse error",
  };
  for (const std::string& message : scan_messages) {
    // Searched as the warning line that was written, so a message that opens with "crashed:"
    // still shows the blank before it.
    std::string text = platform::lossy_utf8(warning_line(message));
    for (std::string_view marker : kMarkers) {
      if (text.find(marker) != std::string::npos) return true;
    }
  }
  return false;
}

int scan_exit_status(bool blocked, bool infrastructure_failure) {
  // A tool failure outranks blocking violations: 2, then 1 for blocked, else 0.
  if (infrastructure_failure) return 2;
  return blocked ? 1 : 0;
}

void write_json_report(const std::vector<Violation>& kept, bool blocked,
                       bool infrastructure_failure, const platform::Writer& out) {
  write_json(ListSource(kept), blocked, infrastructure_failure, out);
}

void write_json_report(const Findings& findings, const std::vector<size_t>& kept, bool blocked,
                       bool infrastructure_failure, const platform::Writer& out) {
  write_json(FindingsSource(findings, kept), blocked, infrastructure_failure, out);
}

std::string json_report(const std::vector<Violation>& kept, bool blocked,
                        bool infrastructure_failure) {
  std::string text;
  write_json_report(kept, blocked, infrastructure_failure, platform::Writer::to_buffer(text));
  return text;
}

void write_github_report(const std::vector<Violation>& kept, bool infrastructure_failure,
                         const platform::Writer& out) {
  write_github(ListSource(kept), infrastructure_failure, out);
}

void write_github_report(const Findings& findings, const std::vector<size_t>& kept,
                         bool infrastructure_failure, const platform::Writer& out) {
  write_github(FindingsSource(findings, kept), infrastructure_failure, out);
}

std::string github_report(const std::vector<Violation>& kept, bool infrastructure_failure) {
  std::string text;
  write_github_report(kept, infrastructure_failure, platform::Writer::to_buffer(text));
  return text;
}

}  // namespace tarnwick
