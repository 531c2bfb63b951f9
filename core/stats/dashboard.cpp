/*
 * Turns incident rows into grouped counts and renders them as aligned text tables or as indented
 * JSON. group_by keeps the rows that pass the `since` bound and buckets them by one dimension's
 * field. It tracks the first and last timestamp per group and per section. default_dashboard runs
 * it for rule, model and project and copies the first section's totals. stats_report picks a
 * single section or the whole dashboard, then text or JSON. The text writers share headline and
 * table; the JSON writers share section_object and pretty.
 */
#include "core/stats/dashboard.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

using nlohmann::ordered_json;

// Any name other than the five tested here falls through to category. group_by checks is_dimension
// first, so only "category" reaches that return.
const std::optional<std::string>& field_of(const Row& row, std::string_view dimension) {
  if (dimension == "rule") return row.rule_id;
  if (dimension == "model") return row.model;
  if (dimension == "project") return row.project;
  if (dimension == "severity") return row.severity;
  if (dimension == "engine") return row.engine;
  return row.category;
}

// Timestamps share one fixed UTC form, so byte order is time order.
void fold_seen(const std::optional<std::string>& ts, std::optional<std::string>& last,
               std::optional<std::string>& first) {
  // Missing or empty timestamps are ignored. A group whose rows all lack "ts" keeps both bounds
  // empty and prints a dash.
  if (!ts || ts->empty()) return;
  if (!last || *ts > *last) last = *ts;
  if (!first || *ts < *first) first = *ts;
}

bool passes(const Row& row, const std::optional<std::string>& since) {
  if (!since) return true;
  // With a bound, a row without a timestamp is left out. The comparison is by bytes, so a `since`
  // that is a prefix of a timestamp admits it.
  return row.ts && !row.ts->empty() && *row.ts >= *since;
}

// Only ASCII letters change; every other byte passes through, so multi-byte UTF-8 stays intact.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so each code point counts
  // once: the two bytes of "é" give 1. Padding uses this, so non-ASCII keys still line up.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string pad_right(std::string_view text, size_t width) {
  std::string out(text);
  size_t chars = char_count(text);
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

std::string pad_left(std::string_view text, size_t width) {
  size_t chars = char_count(text);
  // Text as wide as or wider than `width` gets no padding and is never cut.
  std::string out(chars < width ? width - chars : 0, ' ');
  out += text;
  return out;
}

// Printed for a missing time. It is one code point but three bytes, which is why widths use
// char_count.
constexpr std::string_view kDash = "—";

std::string headline(uint32_t total, const std::optional<std::string>& last_seen) {
  // No "last" clause when nothing passed. A positive total with no timestamps shows the dash
  // instead.
  if (total == 0) return "0 incident(s) stopped";
  return fmt::format("{} incident(s) stopped (last {})", total,
                     last_seen ? std::string_view(*last_seen) : kDash);
}

std::string table(const Section& section) {
  const std::string title = upper(section.by);
  size_t key_width = char_count(title);
  // The column is at least as wide as the five-character "COUNT" header. A count of 123456 widens
  // it to 6.
  size_t count_width = 5;
  for (const Group& g : section.groups) {
    key_width = std::max(key_width, char_count(g.key));
    count_width = std::max(count_width, std::to_string(g.count).size());
  }
  // The header for section "rule" with short keys reads "RULE  COUNT  LAST SEEN".
  std::string out =
      pad_right(title, key_width) + "  " + pad_left("COUNT", count_width) + "  LAST SEEN";
  for (const Group& g : section.groups) {
    out += '\n';
    out += pad_right(g.key, key_width);
    out += "  ";
    out += pad_left(std::to_string(g.count), count_width);
    out += "  ";
    out += g.last_seen ? std::string_view(*g.last_seen) : kDash;
  }
  return out;
}

ordered_json text_or_null(const std::optional<std::string>& value) {
  // An absent time becomes JSON null, not an empty string or a missing key.
  if (!value) return nullptr;
  return *value;
}

ordered_json section_object(const Section& section) {
  ordered_json groups = ordered_json::array();
  for (const Group& g : section.groups) {
    ordered_json group = ordered_json::object();
    group["key"] = g.key;
    group["count"] = g.count;
    group["lastSeen"] = text_or_null(g.last_seen);
    group["firstSeen"] = text_or_null(g.first_seen);
    groups.push_back(std::move(group));
  }
  ordered_json out = ordered_json::object();
  // ordered_json writes keys in insertion order, so total, by, lastSeen, firstSeen and groups
  // appear in this order.
  out["total"] = section.total;
  out["by"] = section.by;
  out["lastSeen"] = text_or_null(section.last_seen);
  out["firstSeen"] = text_or_null(section.first_seen);
  out["groups"] = std::move(groups);
  return out;
}

std::string pretty(const ordered_json& document) {
  try {
    // With the default handler, dump throws on invalid UTF-8; such a document is printed as "{}".
    return document.dump(2);
  } catch (const ordered_json::exception&) {
    return "{}";
  }
}

}  // namespace

bool is_dimension(std::string_view name) {
  return std::find(kDimensions.begin(), kDimensions.end(), name) != kDimensions.end();
}

std::string dimension_list() { return fmt::format("{}", fmt::join(kDimensions, "|")); }

std::expected<Section, std::string> group_by(const std::vector<Row>& rows,
                                             std::string_view dimension,
                                             const std::optional<std::string>& since) {
  if (!is_dimension(dimension)) {
    return std::unexpected(fmt::format("unknown dimension: {}", dimension));
  }
  Section section;
  section.by = std::string(dimension);
  std::map<std::string, Group> by_key;
  for (const Row& row : rows) {
    if (!passes(row, since)) continue;
    const std::optional<std::string>& field = field_of(row, dimension);
    // A missing field groups under "unknown", together with rows whose field really is "unknown".
    // The conditional yields a temporary, and binding it to the reference keeps it alive for this
    // iteration.
    const std::string& key = field ? *field : std::string("unknown");
    // try_emplace builds a group only for a new key; an existing key keeps its running count and
    // bounds.
    auto [it, fresh] = by_key.try_emplace(key, Group{.key = key});
    ++it->second.count;
    fold_seen(row.ts, it->second.last_seen, it->second.first_seen);
    // The section's bounds and total cover every row that passed, across all groups.
    fold_seen(row.ts, section.last_seen, section.first_seen);
    ++section.total;
  }
  // Moving out of the std::map leaves groups in ascending key order before the sort by count.
  for (auto& [key, group] : by_key) section.groups.push_back(std::move(group));
  // The map already yields keys in byte order; a stable sort by count keeps it among equals.
  std::stable_sort(section.groups.begin(), section.groups.end(),
                   [](const Group& a, const Group& b) { return a.count > b.count; });
  return section;
}

Dashboard default_dashboard(const std::vector<Row>& rows, const std::optional<std::string>& since) {
  Dashboard dashboard;
  for (std::string_view dimension : {"rule", "model", "project"}) {
    // These three names all pass is_dimension, so group_by cannot return an error here.
    dashboard.sections.push_back(*group_by(rows, dimension, since));
  }
  // All three sections group the same filtered rows, so their totals and bounds agree. The first
  // section's are used.
  const Section& first = dashboard.sections.front();
  dashboard.total = first.total;
  dashboard.last_seen = first.last_seen;
  dashboard.first_seen = first.first_seen;
  return dashboard;
}

std::string section_text(const Section& section) {
  std::string out = headline(section.total, section.last_seen);
  // An empty section prints only its headline.
  if (section.total > 0) out += "\n" + table(section);
  return out;
}

std::string dashboard_text(const Dashboard& dashboard) {
  std::string out = headline(dashboard.total, dashboard.last_seen);
  // When no row passed, only the headline is printed and no empty tables follow.
  if (dashboard.total == 0) return out;
  for (const Section& section : dashboard.sections) {
    out += "\n\nBY " + upper(section.by) + "\n" + table(section);
  }
  return out;
}

std::string section_json(const Section& section) { return pretty(section_object(section)); }

std::string dashboard_json(const Dashboard& dashboard) {
  ordered_json sections = ordered_json::array();
  for (const Section& section : dashboard.sections) sections.push_back(section_object(section));
  ordered_json out = ordered_json::object();
  out["total"] = dashboard.total;
  out["lastSeen"] = text_or_null(dashboard.last_seen);
  out["firstSeen"] = text_or_null(dashboard.first_seen);
  out["sections"] = std::move(sections);
  return pretty(out);
}

std::expected<std::string, std::string> stats_report(const std::vector<Row>& rows,
                                                     const StatsOptions& options) {
  if (options.by) {
    auto section = group_by(rows, *options.by, options.since);
    // An unknown --by name comes back as the "unknown dimension" error text.
    if (!section) return std::unexpected(section.error());
    return options.json ? section_json(*section) : section_text(*section);
  }
  Dashboard dashboard = default_dashboard(rows, options.since);
  return options.json ? dashboard_json(dashboard) : dashboard_text(dashboard);
}

}  // namespace tarnwick
