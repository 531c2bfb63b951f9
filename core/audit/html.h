#pragma once

#include <string>

#include "core/audit/report.h"

// The page form of the audit report: one self-contained HTML document (an embedded stylesheet,
// inline SVG charts, no scripts, nothing fetched from elsewhere).
namespace tarnwick {

// The header; three charts (hotspots as churn against size, the baseline burn-down over time,
// incidents over time by rule); every section's lines as a table, "(nothing to report)" for an
// empty one; and the notices. All outside text is escaped.
std::string audit_html(const AuditReport& report);

}  // namespace tarnwick
