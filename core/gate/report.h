#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/output.h"
#include "core/scan/findings.h"
#include "core/scan/scope.h"
#include "core/scan/violation.h"

// The three forms of a gate report: the boxed human report, a JSON document and GitHub workflow
// annotations. Pure functions from the kept violations to text.
namespace tarnwick {

enum class ReportFormat { human, json, github };

// The rule whose findings are credentials; every report form masks them.
inline constexpr std::string_view kLiveSecretRuleId = "live-secret-literal";

// Each vendor credential in `text` keeps its prefix ("sk_live_", "pk_live_", "whsec_", "AIza") and
// at most 4 following characters; the rest of the credential becomes "*", one per character.
std::string mask_credentials(std::string_view text);

// The violation as it may be shown: for live-secret findings `text` and `full_line` are masked.
// Fingerprints, the baseline and suppressions keep using the raw violation.
Violation for_display(const Violation& v);

// "⚠ TARNWICK: {text}\n".
std::string warning_line(std::string_view text);

// "TARNWICK: clean ({} pre-existing baselined violation(s) ignored)\n", or "" when none were.
std::string clean_line(size_t baselined);

// The boxed, coloured report for a non-empty kept list.
std::string human_report(const std::vector<Violation>& kept, ScopeKind scope, size_t baselined);

// True when a scan message says a required tool was missing, skipped, crashed, timed out or failed.
// Only the scan's own messages are searched (as their warning lines), never the text of reported
// findings.
bool is_infrastructure_failure(const std::vector<std::string>& scan_messages);

// 2 for an infrastructure failure, else 1 when blocked, else 0.
int scan_exit_status(bool blocked, bool infrastructure_failure);

// One compact line (with its line feed) with sorted keys: exitCode, schemaVersion, status,
// violations.
std::string json_report(const std::vector<Violation>& kept, bool blocked,
                        bool infrastructure_failure);

// "::error ..." lines; nothing at all for a clean run without an infrastructure failure.
std::string github_report(const std::vector<Violation>& kept, bool infrastructure_failure);

// The same two reports written to `out` while they are produced, a piece of about a megabyte at a
// time, so a report of any size needs no more memory than its largest violation. The bytes are
// exactly those of json_report and github_report. Writing stops at the first failed write.
void write_json_report(const std::vector<Violation>& kept, bool blocked,
                       bool infrastructure_failure, const platform::Writer& out);
void write_github_report(const std::vector<Violation>& kept, bool infrastructure_failure,
                         const platform::Writer& out);

// The three reports of the violations at the positions `kept` of `findings`, in that order,
// written while they are produced (the human one too: a whole repository's report can run to
// megabytes, and it goes out a megabyte at a time). Each violation is built only to be written.
void write_human_report(const Findings& findings, const std::vector<size_t>& kept, ScopeKind scope,
                        size_t baselined, const platform::Writer& out);
void write_json_report(const Findings& findings, const std::vector<size_t>& kept, bool blocked,
                       bool infrastructure_failure, const platform::Writer& out);
void write_github_report(const Findings& findings, const std::vector<size_t>& kept,
                         bool infrastructure_failure, const platform::Writer& out);

// `value` as a JSON string (quotes included) appended to `out`, exactly as the JSON library writes
// it: the usual escapes, other control characters as \u00xx, text outside ASCII unescaped and
// invalid UTF-8 replaced by U+FFFD the way
// that library replaces it.
void append_json_string(std::string& out, std::string_view value);

}  // namespace tarnwick
