#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/stats/rows.h"

// The audit report: a header, the sections of the measures that ran, and one notice per measure
// that was skipped.
namespace tarnwick {

struct AuditSection {
  std::string title;
  std::vector<std::string> lines;

  bool operator==(const AuditSection&) const = default;
};

// One kept hotspot, as its line shows it.
struct HotspotFigure {
  std::string path;
  uint32_t churn = 0;
  uint32_t loc = 0;
  double score = 0;
};

// One commit of the baseline file's history.
struct BaselineSnapshot {
  std::string committed;  // the committer date as git prints it (%cI)
  size_t entries = 0;
};

// The numbers behind the lines that the page form draws; the text and JSON forms show only the
// lines.
struct AuditFigures {
  std::vector<HotspotFigure> hotspots;      // in rank order
  std::vector<BaselineSnapshot> burn_down;  // oldest first
  std::vector<Row> incidents;               // the project's incident log
};

struct AuditReport {
  std::string header;
  std::vector<AuditSection> sections;
  std::vector<std::string> notices;
  AuditFigures figures;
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
