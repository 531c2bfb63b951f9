#include "core/gate/report.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <set>

#include "core/platform/text.h"
#include "core/platform/upper_case.h"

namespace tarnwick {

namespace {

constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kReset = "\x1b[0m";

constexpr std::string_view kBoxTop = "╔═ TARNWICK ═════════════════════════════════════════╗";
constexpr std::string_view kBoxBottom = "╚═════════════════════════════════════════════════════╝";
constexpr std::string_view kEditedHeading = "TARNWICK — VIOLATIONS IN EDITED FILE               ";
constexpr std::string_view kStagedHeading = "VIOLATIONS IN STAGED FILES — COMMIT BLOCKED         ";
constexpr std::string_view kClosingLine =
    "False positive? NEVER edit suppressions.json yourself — ask the user via AskUserQuestion.";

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
constexpr size_t kShownCredentialChars = 4;

bool is_credential_char(char c, const CredentialKind& kind) {
  bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return alnum || (kind.allows_dash_underscore && (c == '-' || c == '_'));
}

std::string_view engine_group(const Violation& v) {
  return v.engine.empty() ? std::string_view("regex") : std::string_view(v.engine);
}

void append_violation(std::string& out, const Violation& v) {
  std::string_view colour = v.severity == "critical" ? kRed : kYellow;
  out += fmt::format("{}{}[{}]{} {}{}{} {}{}:{}{}\n", kBold, colour,
                     platform::unicode_upper(v.severity), kReset, kBold, v.id, kReset, kDim, v.file,
                     v.line, kReset);
  out += fmt::format("  {}×{} {}\n", kDim, kReset, v.text);
  out += fmt::format("  {}✓{} {}\n\n", kBold, kReset, v.resolution);
}

std::string escape_message(std::string_view value) {
  std::string out;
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
  return out;
}

// Workflow-command property values end at ":" and ",", so those are escaped too.
std::string escape_property(std::string_view value) {
  std::string out;
  for (char c : escape_message(value)) {
    if (c == ':') {
      out += "%3A";
    } else if (c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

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

Violation for_display(const Violation& v) {
  if (v.id != kLiveSecretRuleId) return v;
  Violation shown = v;
  shown.text = mask_credentials(v.text);
  shown.full_line = mask_credentials(v.full_line);
  return shown;
}

std::string warning_line(std::string_view text) { return fmt::format("⚠ TARNWICK: {}\n", text); }

std::string clean_line(size_t baselined) {
  if (baselined == 0) return {};
  return fmt::format("TARNWICK: clean ({} pre-existing baselined violation(s) ignored)\n",
                     baselined);
}

std::string human_report(const std::vector<Violation>& kept, ScopeKind scope, size_t baselined) {
  bool single_file = scope == ScopeKind::file;
  std::string out = "\n";
  out += fmt::format("{}{}{}{}\n", kBold, kRed, kBoxTop, kReset);
  out += fmt::format("{}{}║ {}║{}\n", kBold, kRed, single_file ? kEditedHeading : kStagedHeading,
                     kReset);
  out += fmt::format("{}{}{}{}\n", kBold, kRed, kBoxBottom, kReset);
  out += "\n";

  std::vector<Violation> sorted;
  sorted.reserve(kept.size());
  for (const Violation& v : kept) sorted.push_back(for_display(v));
  std::stable_sort(sorted.begin(), sorted.end(), [](const Violation& a, const Violation& b) {
    if (engine_group(a) != engine_group(b)) return engine_group(a) < engine_group(b);
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });

  std::set<std::string_view> files;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || engine_group(sorted[i]) != engine_group(sorted[i - 1])) {
      out += fmt::format("{}── {} ──{}\n", kBold, engine_group(sorted[i]), kReset);
    }
    append_violation(out, sorted[i]);
    files.insert(sorted[i].file);
  }

  out += fmt::format("{}{} violation(s) in {} file(s). {}{}\n", kBold, sorted.size(), files.size(),
                     single_file ? "Fix now while context is hot." : "Fix → retry commit.", kReset);
  if (baselined > 0) {
    out += fmt::format("{}{} pre-existing (baselined) violation(s) ignored.{}\n", kDim, baselined,
                       kReset);
  }
  out += kClosingLine;
  out += "\n\n";
  return out;
}

bool is_infrastructure_failure(const std::vector<std::string>& scan_messages) {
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
  if (infrastructure_failure) return 2;
  return blocked ? 1 : 0;
}

std::string json_report(const std::vector<Violation>& kept, bool blocked,
                        bool infrastructure_failure) {
  // nlohmann::json keeps object keys in ascending byte order, which is the order asked for at
  // both levels.
  nlohmann::json violations = nlohmann::json::array();
  for (const Violation& raw : kept) {
    Violation v = for_display(raw);
    violations.push_back({{"category", v.category},
                          {"engine", v.engine},
                          {"file", v.file},
                          {"fullLine", v.full_line},
                          {"id", v.id},
                          {"line", v.line},
                          {"resolution", v.resolution},
                          {"severity", v.severity},
                          {"text", v.text}});
  }
  std::string status = infrastructure_failure ? "error" : blocked ? "violations" : "clean";
  nlohmann::json doc = {{"exitCode", scan_exit_status(blocked, infrastructure_failure)},
                        {"schemaVersion", 1},
                        {"status", status},
                        {"violations", std::move(violations)}};
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string github_report(const std::vector<Violation>& kept, bool infrastructure_failure) {
  std::string out;
  if (infrastructure_failure) {
    out += "::error title=tarnwick/infrastructure::required scanner unavailable or failed\n";
  }
  for (const Violation& raw : kept) {
    Violation v = for_display(raw);
    std::string message = escape_message(fmt::format("{}: {} Fix: {}", v.id, v.text, v.resolution));
    out += fmt::format("::error file={},line={},title={}::{}\n", escape_property(v.file), v.line,
                       escape_property("tarnwick/" + v.id), message);
  }
  return out;
}

}  // namespace tarnwick
