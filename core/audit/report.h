#pragma once

#include <string>
#include <string_view>
#include <vector>

// The audit report: a header, the sections of the measures that ran, and one notice per measure
// that was skipped.
namespace tarnwick {

struct AuditSection {
  std::string title;
  std::vector<std::string> lines;

  bool operator==(const AuditSection&) const = default;
};

struct AuditReport {
  std::string header;
  std::vector<AuditSection> sections;
  std::vector<std::string> notices;
};

// "TARNWICK AUDIT — {name} — window {days}d".
std::string audit_header(std::string_view project_name, uint32_t window_days);

// The last path component of the project root (invalid UTF-8 replaced), or "project" when the
// root has none.
std::string audit_project_name(std::string_view project_root);

// The text form (no final newline): header, empty line, each section under "== title ==" with
// "(nothing to report)" for an empty one, then the notices under "-- skipped --".
std::string audit_text(const AuditReport& report);

// One compact JSON object: "header", "sections" (each "title", "lines"), "notices".
std::string audit_json(const AuditReport& report);

}  // namespace tarnwick
