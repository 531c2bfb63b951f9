/*
 * Builds the audit's header line and project name, and renders an AuditReport as plain text or as
 * compact JSON. Neither form uses the report's figures. Each form keeps the report's order of
 * sections and notices.
 */
#include "core/audit/report.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/platform/text.h"

namespace tarnwick {

std::string audit_header(std::string_view project_name, uint32_t window_days) {
  return fmt::format("TARNWICK AUDIT — {} — window {}d", project_name, window_days);
}

std::string audit_project_name(std::string_view project_root) {
  // Trailing separators and "." components are not names; ".." has no name of its own either.
  std::string_view rest = project_root;
  while (!rest.empty()) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const size_t slash = rest.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (last.empty()) break;
    if (last == "..") break;
    if (last != ".") return platform::lossy_utf8(last);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(0, slash);
  }
  return "project";
}

std::string audit_text(const AuditReport& report) {
  std::string text = report.header + "\n\n";
  for (const AuditSection& section : report.sections) {
    text += fmt::format("== {} ==\n", section.title);
    if (section.lines.empty()) text += "(nothing to report)\n";
    for (const std::string& line : section.lines) text += line + "\n";
    text += "\n";
  }
  if (!report.notices.empty()) {
    text += "-- skipped --\n";
    for (const std::string& notice : report.notices) text += notice + "\n";
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string audit_json(const AuditReport& report) {
  // ordered_json keeps the keys in the order they are set.
  nlohmann::ordered_json doc;
  doc["header"] = report.header;
  doc["sections"] = nlohmann::ordered_json::array();
  for (const AuditSection& section : report.sections) {
    nlohmann::ordered_json item;
    item["title"] = section.title;
    item["lines"] = section.lines;
    doc["sections"].push_back(std::move(item));
  }
  doc["notices"] = report.notices;
  // The -1 indent makes the output compact, and the `replace` handler writes U+FFFD for invalid
  // UTF-8 in any string instead of throwing.
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tarnwick
