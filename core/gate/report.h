#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace tarnwick
